#pragma once

#include <optional>

#include "platform/foundation/Clock.h"

namespace kly::tool {

// When a chip whose command ended is started again: after a wait that doubles with each quick
// failure up to a ceiling, and not at all once too many quick failures came in a row. A run
// that lasted `stableRun` counts as recovered and starts the count again.
class RestartPolicy {
 public:
  struct Settings {
    platform::Duration firstDelay = platform::seconds(1);
    platform::Duration maxDelay = platform::seconds(30);
    int attempts = 10;  // quick failures in a row before the chip is given up
    platform::Duration stableRun = platform::seconds(60);
  };

  explicit RestartPolicy(Settings settings) : settings_(settings) {}

  // After a run that lasted `ran`: the wait before the next start, or none to give up.
  std::optional<platform::Duration> afterExit(platform::Duration ran);

 private:
  Settings settings_;
  int failures_ = 0;
};

}  // namespace kly::tool
