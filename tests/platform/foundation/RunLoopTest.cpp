#include <gtest/gtest.h>

#include <chrono>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class RunLoopTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  RunLoop loop{clock};
};

TEST_F(RunLoopTest, TimersFireInDueOrderOnVirtualTime) {
  std::vector<int> order;
  loop.schedule(2s, [&] { order.push_back(2); });
  loop.schedule(1s, [&] { order.push_back(1); });
  loop.post([&] { order.push_back(0); });
  const auto wallStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(clock->now().time_since_epoch(), Duration(2s));
  EXPECT_LT(std::chrono::steady_clock::now() - wallStart, 1s);
}

TEST_F(RunLoopTest, CancelAllRemovesOnlyThatTargetsTimers) {
  int a = 0;
  int b = 0;
  const int targetA = 0;
  const int targetB = 0;
  loop.schedule(
      1s, [&] { ++a; }, &targetA);
  loop.schedule(
      3s, [&] { ++a; }, &targetA);
  loop.schedule(
      2s, [&] { ++b; }, &targetB);
  loop.cancelAll(&targetA);
  loop.runFor(5s);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(loop.pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, CancelledTimerNeverRuns) {
  bool fired = false;
  auto id = loop.schedule(1s, [&] { fired = true; });
  loop.cancel(id);
  loop.runFor(2s);
  EXPECT_FALSE(fired);
}

TEST_F(RunLoopTest, WaitingForAnEventThatCannotComeReturnsFalse) {
  EXPECT_FALSE(loop.runUntil([] { return false; }));
}

TEST_F(RunLoopTest, RunForStopsAtItsDeadline) {
  bool late = false;
  loop.schedule(3s, [&] { late = true; });
  loop.runFor(1s);
  EXPECT_FALSE(late);
  EXPECT_EQ(clock->now().time_since_epoch(), Duration(1s));
}

TEST_F(RunLoopTest, WorkPostedFromAnotherThreadRunsOnTheLoopThread) {
  std::thread::id ranOn;
  std::thread poster([&] { loop.post([&] { ranOn = std::this_thread::get_id(); }); });
  poster.join();
  loop.runUntil([&] { return ranOn != std::thread::id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(loop.isLoopThread());
}

TEST(SystemClockRunLoop, ShortTimerFires) {
  RunLoop loop(std::make_shared<SystemClock>());
  bool fired = false;
  loop.schedule(1ms, [&] { fired = true; });
  EXPECT_TRUE(loop.runUntil([&] { return fired; }, 5s));
}

}  // namespace
}  // namespace platform
