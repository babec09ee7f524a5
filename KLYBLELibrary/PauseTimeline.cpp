/*
 * Sleeps on the clock until due_, which each call first moves forward.
 */
#include "KLYBLELibrary/PauseTimeline.h"

namespace kly {

void PauseTimeline::poll(platform::Duration pause) {
  const platform::TimePoint now = clock_->now();
  due_ += pause;
  // With a pause of 10 and due_ at 100, a poll at 104 sleeps until 110, one at 115 until 125.
  if (due_ <= now) {
    due_ = now + pause;
  }
  clock_->sleepUntil(due_);
}

void PauseTimeline::pauseAfterWrite(platform::Duration pause) {
  due_ = clock_->now() + pause;
  clock_->sleepUntil(due_);
}

}  // namespace kly
