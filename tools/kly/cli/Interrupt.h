#pragma once

#include <atomic>

#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

// A request to stop, raised by a signal and read by every wait of the main loop.
class Interrupt {
 public:
  // Thread-safe; wakes the main loop so that a wait notices at once. `signal` is SIGINT or
  // SIGTERM.
  void request(int signal);
  bool requested() const { return signal_.load() != 0; }
  // The failure that ends the command: interrupted (Ctrl-C) or terminated (SIGTERM).
  ToolFailure failure() const;

 private:
  std::atomic<int> signal_{0};
};

}  // namespace kly::tool
