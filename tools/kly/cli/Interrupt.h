#pragma once

#include <atomic>

#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

// A request to stop, raised by a signal and read by every wait of the main loop.
class Interrupt {
 public:
  // Thread-safe; wakes the main loop so that a wait notices at once. `signal` is SIGINT,
  // SIGTERM or SIGHUP.
  void request(int signal);
  bool requested() const { return signal_.load() != 0; }
  // The failure that ends the command: interrupted (Ctrl-C), terminated (SIGTERM) or hung up
  // (SIGHUP).
  ToolFailure failure() const;

 private:
  std::atomic<int> signal_{0};
};

}  // namespace kly::tool
