/*
 * Checks the operation queue together with the run loop and the virtual clock that both share.
 * Operations sleep on that clock, so long waits pass without wall time, yet the loop's timers must
 * still respect a worker that is busy. The remaining cases cover order, suspension and
 * cancellation, where completions matter as much as bodies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

class OperationQueueTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  RunLoop loop{clock};
  OperationQueue queue{clock};
};

TEST_F(OperationQueueTest, RunsOperationsInOrderWithCompletions) {
  std::vector<int> order;
  std::mutex m;
  auto record = [&](int v) {
    std::lock_guard lock(m);
    order.push_back(v);
  };
  for (int i = 0; i < 3; ++i) {
    queue.addOperation([&, i] { record(i); }, [&, i] { record(10 + i); });
  }
  queue.waitUntilAllOperationsAreFinished();
  // Each completion runs after its own body and before the next body: 0, 10, then 1, 11.
  EXPECT_EQ(order, (std::vector<int>{0, 10, 1, 11, 2, 12}));
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST_F(OperationQueueTest, ManyPollSleepsCostNoWallTime) {
  std::atomic<int> polls = 0;
  queue.addOperation([&] {
    for (int i = 0; i < 5000; ++i) {
      clock->sleepFor(15ms);
      ++polls;
    }
  });
  const auto wallStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(loop.runUntil([&] { return polls == 5000; }));
  // 5000 sleeps of 15 ms make 75 s of virtual time, counted from zero; the wall limit below only
  // has to rule out real sleeping.
  EXPECT_EQ(clock->now().time_since_epoch(), Duration(75s));
  EXPECT_LT(std::chrono::steady_clock::now() - wallStart, 10s);
}

TEST_F(OperationQueueTest, TimeWaitsForARunningOperation) {
  // A timer due at 1 s must not fire before a sleep of 0.5 s on the worker has ended.
  std::vector<std::string> events;
  std::mutex m;
  auto record = [&](std::string e) {
    std::lock_guard lock(m);
    events.push_back(std::move(e));
  };
  loop.schedule(1s, [&] { record("timer"); });
  queue.addOperation([&] {
    // Posted at 0.5 s of virtual time. If the clock jumped to the timer while the operation was
    // still running, "timer" would come first.
    clock->sleepFor(500ms);
    loop.post([&] { record("worker"); });
  });
  loop.runUntil([&] {
    std::lock_guard lock(m);
    return events.size() == 2;
  });
  EXPECT_EQ(events, (std::vector<std::string>{"worker", "timer"}));
}

TEST_F(OperationQueueTest, CancelSkipsPendingBodiesButRunsEveryCompletion) {
  std::atomic<int> bodies = 0;
  std::atomic<int> completions = 0;
  // Suspended before anything is added, so none of the four can start ahead of the cancel.
  queue.setSuspended(true);
  for (int i = 0; i < 4; ++i) {
    queue.addOperation([&] { ++bodies; }, [&] { ++completions; });
  }
  EXPECT_EQ(queue.operationCount(), 4u);
  queue.cancelAllOperations();
  // Cancelled operations still pass through the queue for their completions, so it is resumed
  // before the wait.
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(bodies, 0);
  EXPECT_EQ(completions, 4);
}

TEST_F(OperationQueueTest, SuspendedQueueStartsNothingUntilResumed) {
  std::atomic<int> bodies = 0;
  queue.setSuspended(true);
  queue.addOperation([&] { ++bodies; });
  // Lets a full virtual second pass, so the operation is held by the suspension and not by lack of
  // time.
  loop.runFor(1s);
  EXPECT_EQ(bodies, 0);
  EXPECT_EQ(queue.operationCount(), 1u);
  queue.setSuspended(false);
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(bodies, 1);
}

}  // namespace
}  // namespace platform
