#include <gtest/gtest.h>

#include <vector>

#include "KLYBLELibrary/PauseTimeline.h"

namespace kly {
namespace {

using namespace std::chrono_literals;
using platform::Duration;
using platform::TimePoint;

// A clock whose sleeps end `lateBy` after their deadline and whose time also moves by `work`
// between two sleeps, as the worker's own work would move it.
class SteppedClock final : public platform::Clock {
 public:
  Duration lateBy{};
  std::vector<Duration> slept;

  TimePoint now() const override { return now_; }
  std::chrono::system_clock::time_point wallNow() const override { return {}; }
  void sleepFor(Duration d) override { sleepUntil(now_ + d); }
  void sleepUntil(TimePoint deadline) override {
    slept.push_back(deadline - now_);
    now_ = std::max(now_, deadline) + lateBy;
  }
  void work(Duration d) { now_ += d; }
  bool waitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, TimePoint,
                 const std::function<bool()>&) override {
    return false;
  }

 private:
  TimePoint now_ = TimePoint(1h);
};

TEST(PauseTimelineTest, PollsMakeUpForLateWakeUpsAndWorkButNeverVanish) {
  auto clock = std::make_shared<SteppedClock>();
  PauseTimeline pauses(clock);
  clock->lateBy = 50us;
  pauses.poll(1ms);  // first: a whole pause
  clock->work(100us);
  pauses.poll(1ms);  // 50 us late and 100 us of work to make up
  clock->work(2ms);  // more than a pause behind: the timeline starts again
  pauses.poll(1ms);
  EXPECT_EQ(clock->slept, (std::vector<Duration>{1ms, 850us, 1ms}));
}

TEST(PauseTimelineTest, ThePauseAfterAWriteIsAlwaysWhole) {
  auto clock = std::make_shared<SteppedClock>();
  PauseTimeline pauses(clock);
  clock->lateBy = 100us;
  pauses.poll(15ms);
  clock->work(1ms);
  pauses.pauseAfterWrite(15ms);
  pauses.pauseAfterWrite(15ms);
  EXPECT_EQ(clock->slept, (std::vector<Duration>{15ms, 15ms, 15ms}));
}

}  // namespace
}  // namespace kly
