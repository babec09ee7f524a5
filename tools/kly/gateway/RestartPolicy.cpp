/*
 * Counts quick failures in a row and derives the next wait from that count.
 */
#include "tools/kly/gateway/RestartPolicy.h"

#include <algorithm>

namespace kly::tool {

std::optional<platform::Duration> RestartPolicy::afterExit(platform::Duration ran) {
  if (ran >= settings_.stableRun) {
    failures_ = 0;
  }
  if (++failures_ > settings_.attempts) {
    return std::nullopt;
  }
  platform::Duration delay = settings_.firstDelay;
  // With the defaults the waits are 1, 2, 4, 8, 16 and then 30 seconds, as 32 is cut to the
  // ceiling. Stopping at the ceiling also keeps the doubling from overflowing.
  for (int i = 1; i < failures_ && delay < settings_.maxDelay; ++i) {
    delay *= 2;
  }
  return std::min(delay, settings_.maxDelay);
}

}  // namespace kly::tool
