#include "tools/kly/cli/SignalWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "tools/kly/cli/Interrupt.h"
#include "tools/kly/cli/Output.h"

namespace kly::tool {

namespace {

constexpr std::array kWatched = {SIGINT, SIGTERM, SIGHUP};

// What the handler reaches; set before the handlers are installed, cleared after they are gone.
std::atomic<Interrupt*> target{nullptr};
std::atomic<int> wakeFd{-1};

// Only what is safe in a signal handler: lock-free atomics, write(2) and _Exit.
void onSignal(int signal) {
  const int savedErrno = errno;
  Interrupt* interrupt = target.load();
  if (interrupt != nullptr && !interrupt->raise(signal)) {
    constexpr std::string_view message =
        "kly: a second signal: ending at once, without closing the link\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message.data(), message.size());
    std::_Exit(128 + signal);  // the statuses of interrupted, terminated and hung up
  }
  abandonFullOutputs();
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto woken = ::write(wakeFd.load(), &one, sizeof one);
  errno = savedErrno;
}

void install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int signal : kWatched) {
    sigaddset(&action.sa_mask, signal);
  }
  // Interrupted system calls go on; the loop learns of the signal through the descriptor.
  action.sa_flags = SA_RESTART;
  for (const int signal : kWatched) {
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

SignalWatcher::SignalWatcher(Interrupt& interrupt)
    : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!wake_) {
    throw std::runtime_error("cannot make an eventfd for the signals");
  }
  wakeFd = wake_.get();
  target = &interrupt;
  install(onSignal);
  platform::RunLoop::main().addSource(*this);
}

SignalWatcher::~SignalWatcher() {
  install(SIG_DFL);
  platform::RunLoop::main().removeSource(*this);
  target = nullptr;
  wakeFd = -1;
}

bool SignalWatcher::dispatch() {
  // The request is raised already; reading only rearms the descriptor.
  std::uint64_t count = 0;
  return ::read(wake_.get(), &count, sizeof count) == sizeof count;
}

platform::RunLoop::Source::Wait SignalWatcher::wait() const {
  return {wake_.get(), POLLIN, std::nullopt};
}

}  // namespace kly::tool
