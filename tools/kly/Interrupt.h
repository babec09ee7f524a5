#pragma once

#include <atomic>

namespace kly::tool {

// A request to stop, raised by a signal and read by every wait of the main loop.
class Interrupt {
 public:
  // Thread-safe; wakes the main loop so that a wait notices at once.
  void request();
  bool requested() const { return requested_.load(); }

 private:
  std::atomic<bool> requested_{false};
};

}  // namespace kly::tool
