#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace kly::tool {

// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into a call on a thread of its own, so the main loop
// can close the link before leaving. A second signal ends the process at once, saying so. Make it
// before any other thread exists: the signals are blocked for every thread made afterwards.
class SignalWatcher {
 public:
  // `onSignal` gets the signal's number.
  explicit SignalWatcher(std::function<void(int)> onSignal);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void watch();

  std::function<void(int)> onSignal_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kly::tool
