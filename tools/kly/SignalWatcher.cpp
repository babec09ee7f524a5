/*
 * Waits for SIGINT and SIGTERM on its own thread, not in a signal handler, so the callback may
 * lock and allocate but must tolerate running beside the main thread.
 */
#include "tools/kly/SignalWatcher.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <ctime>

#include "tools/kly/ExitStatus.h"

namespace kly::tool {

namespace {

sigset_t watchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  const sigset_t set = watchedSignals();
  // Blocked before the thread starts because new threads inherit the mask. Threads already running
  // keep theirs, so construct this before starting others.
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
    // Also negative on the 100 ms timeout, which lets the loop notice stopping_.
    if (sigtimedwait(&set, nullptr, &poll) < 0) {
      continue;
    }
    if (signalled) {
      // A second signal ends the process without running destructors or flushing streams.
      std::_Exit(static_cast<int>(ExitStatus::interrupted));
    }
    signalled = true;
    onSignal_();
  }
}

}  // namespace kly::tool
