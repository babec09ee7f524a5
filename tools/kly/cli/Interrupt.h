#pragma once

#include <atomic>

#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

// A request to stop, raised by a signal and read by every wait of the main loop.
class Interrupt {
 public:
  // Raises the request; true when it is the first. Safe in a signal handler: it wakes nothing,
  // the caller wakes the main loop its own way. `signal` is SIGINT,
  // SIGTERM or SIGHUP.
  bool raise(int signal) {
    int none = 0;
    return signal_.compare_exchange_strong(none, signal);
  }
  // Thread-safe: raises the request and wakes the main loop so that a wait notices at once.
  void request(int signal);
  bool requested() const { return signal_.load() != 0; }
  // The failure that ends the command: interrupted (Ctrl-C), terminated (SIGTERM) or hung up
  // (SIGHUP).
  ToolFailure failure() const;

 private:
  static_assert(std::atomic<int>::is_always_lock_free, "raised from a signal handler");
  std::atomic<int> signal_{0};
};

}  // namespace kly::tool
