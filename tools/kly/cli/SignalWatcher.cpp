#include "tools/kly/cli/SignalWatcher.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

namespace {

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  const sigset_t set = watchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
  stopping_ = true;
  thread_.join();
}

void SignalWatcher::watch() {
  const sigset_t set = watchedSignals();
  const timespec poll{0, 100'000'000};
  bool signalled = false;
  while (!stopping_) {
    const int signal = sigtimedwait(&set, nullptr, &poll);
    if (signal < 0) {
      continue;
    }
    if (signalled) {
      constexpr std::string_view message =
          "kly: a second signal: ending at once, without closing the link\n";
      [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message.data(), message.size());
      std::_Exit(128 + signal);
    }
    signalled = true;
    onSignal_(signal);
  }
}

}  // namespace kly::tool
