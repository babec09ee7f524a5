#pragma once

#include <memory>

#include "platform/foundation/Clock.h"

namespace kly {

// The write worker's pauses, aimed at one timeline: a poll sleeps until one pause after the
// previous sleep was due to end, so what a late wake-up or the work in between took is made up
// by the next poll instead of adding up over thousands of chunks. The pause after a write is
// never shortened. Worker thread only.
class PauseTimeline {
 public:
  explicit PauseTimeline(std::shared_ptr<platform::Clock> clock) : clock_(std::move(clock)) {}

  // One poll interval. When the timeline has fallen a whole pause behind (the worker was idle
  // or busy), it starts again now, so a poll never shrinks to nothing.
  void poll(platform::Duration pause);
  // A whole pause from now.
  void pauseAfterWrite(platform::Duration pause);

 private:
  const std::shared_ptr<platform::Clock> clock_;
  platform::TimePoint due_{};
};

}  // namespace kly
