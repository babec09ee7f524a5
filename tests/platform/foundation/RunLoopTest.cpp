/*
 * Checks the run loop in three settings: on virtual time, on the system clock, and with a file
 * descriptor as an extra source. Posted work, timers, sources and stop() all end up on the thread
 * that runs the loop, whichever thread they came from. The virtual cases check order and exact
 * times; the system clock cases check that a waiting loop really wakes, with time limits so that a
 * lost wake-up fails instead of hanging.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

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
  // The clock starts at zero and jumps from one due time to the next, so it ends at the last
  // timer's 2 s although hardly any wall time has passed.
  EXPECT_EQ(clock->now().time_since_epoch(), Duration(2s));
  EXPECT_LT(std::chrono::steady_clock::now() - wallStart, 1s);
}

TEST_F(RunLoopTest, CancelAllRemovesOnlyThatTargetsTimers) {
  int a = 0;
  int b = 0;
  // A target is known by its address: both hold 0 and are still told apart.
  const int targetA = 0;
  const int targetB = 0;
  loop.schedule(
      1s, [&] { ++a; }, &targetA);
  loop.schedule(
      3s, [&] { ++a; }, &targetA);
  loop.schedule(
      2s, [&] { ++b; }, &targetB);
  // Cancels the timers at 1 s and 3 s, on either side of the one that must survive.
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
  // With no timer, no posted work and no worker, virtual time has nothing to move to, so the loop
  // gives up instead of blocking.
  EXPECT_FALSE(loop.runUntil([] { return false; }));
}

TEST_F(RunLoopTest, RunForStopsAtItsDeadline) {
  bool late = false;
  loop.schedule(3s, [&] { late = true; });
  loop.runFor(1s);
  EXPECT_FALSE(late);
  // The clock stops at the deadline of 1 s and doesn't run on to the timer at 3 s.
  EXPECT_EQ(clock->now().time_since_epoch(), Duration(1s));
}

TEST_F(RunLoopTest, WorkPostedFromAnotherThreadRunsOnTheLoopThread) {
  std::thread::id ranOn;
  std::thread poster([&] { loop.post([&] { ranOn = std::this_thread::get_id(); }); });
  poster.join();
  // A default thread id stands for no thread, so the condition holds once the posted work has run.
  loop.runUntil([&] { return ranOn != std::thread::id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(loop.isLoopThread());
}

TEST_F(RunLoopTest, PostedWorkKeepsItsOrderAcrossBatchesStopsAndRuns) {
  std::vector<int> order;
  loop.post([&] { order.push_back(0); });
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(5); });  // after everything already posted
  });
  loop.post([&] {
    order.push_back(2);
    loop.stop();  // nothing more runs in this run
  });
  loop.post([&] { order.push_back(3); });
  loop.post([&] { order.push_back(4); });
  // The condition never holds; the stop() in the third task ends this run and leaves 3, 4 and 5
  // queued.
  loop.runUntil([] { return false; });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // A run that ends as soon as its condition holds leaves the rest for the next one.
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 4; }));
  // The run ended right after 3, so 4 and 5 are still queued ahead of the 6 posted next.
  EXPECT_EQ(order.back(), 3);
  loop.post([&] { order.push_back(6); });
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 7; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(RunLoopTest, WorkAnotherThreadPostedFirstRunsFirst) {
  std::vector<char> order;
  // The join guarantees that x is queued before y. A loop that favoured posts from its own thread
  // would give y, x.
  loop.post([&] {
    // Posted from another thread while this batch runs, and finished before the post below.
    std::thread([&] { loop.post([&] { order.push_back('x'); }); }).join();
    loop.post([&] { order.push_back('y'); });
  });
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<char>{'x', 'y'}));
}

TEST(SystemClockRunLoop, ShortTimerFires) {
  RunLoop loop(std::make_shared<SystemClock>());
  bool fired = false;
  loop.schedule(1ms, [&] { fired = true; });
  EXPECT_TRUE(loop.runUntil([&] { return fired; }, 5s));
}

TEST(SystemClockRunLoop, AFloodFromAnotherThreadArrivesWholeAndInOrder) {
  RunLoop loop(std::make_shared<SystemClock>());
  constexpr int kTasks = 200000;
  std::vector<int> seen;
  seen.reserve(kTasks);
  std::atomic<int> ran{0};
  std::atomic<bool> ranInTime{false};
  // Runs beside the loop and is also what ends it: it posts, waits until everything has run, then
  // calls stop().
  std::thread poster([&] {
    for (int i = 0; i < kTasks; ++i) {
      // Now and then, and before the last, the loop runs dry and waits again, so a post finds
      // it waiting with nothing else posted.
      if (i % 5000 == 0 || i == kTasks - 1) {
        std::this_thread::sleep_for(1ms);
      }
      loop.post([&seen, &ran, i] {
        seen.push_back(i);
        ++ran;
      });
    }
    // Bounded: a lost wake-up leaves the loop waiting with work posted.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // stop() leaves queued work undone, so it must not be called before the last task has run.
    while (ran < kTasks && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(1ms);
    }
    ranInTime = ran == kTasks;
    loop.stop();
  });
  loop.run();
  poster.join();
  // Has to hold before the loop below, which indexes seen up to kTasks.
  ASSERT_TRUE(ranInTime);
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_EQ(seen[i], i);
  }
}

// A pipe as a source: each dispatch takes one byte, as a bus connection takes one message.
class PipeSource final : public RunLoop::Source {
 public:
  PipeSource() { EXPECT_EQ(::pipe(fds_.data()), 0); }
  ~PipeSource() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;

  void send(const std::string& bytes) const {
    EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool dispatch() override {
    pollfd p{fds_[0], POLLIN, 0};
    // A zero timeout only asks whether a byte is there; reading an empty pipe would block the
    // whole loop. False reports that nothing is pending.
    if (::poll(&p, 1, 0) != 1) {
      return false;
    }
    char c = 0;
    EXPECT_EQ(::read(fds_[0], &c, 1), 1);
    received += c;
    // Once false it stays false, so a single dispatch on another thread is enough to fail the
    // test.
    onLoopThread = onLoopThread && loop->isLoopThread();
    return true;
  }
  Wait wait() const override {
    // Counts how often the loop asks what to wait for, which shows how often it woke.
    ++waits;
    return {fds_[0], POLLIN, timeout};
  }

  RunLoop* loop = nullptr;
  std::string received;
  bool onLoopThread = true;
  // Empty means the source has no deadline and only its descriptor can wake the loop.
  std::optional<Duration> timeout;
  mutable int waits = 0;

 private:
  std::array<int, 2> fds_{};
};

class RunLoopSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source.loop = &loop;
    loop.addSource(source);
  }
  RunLoop loop{std::make_shared<SystemClock>()};
  PipeSource source;
};

TEST_F(RunLoopSourceTest, HandlesEverythingPendingBeforeWaitingAndOnTheLoopThread) {
  // Three bytes are pending before the loop starts; the other two arrive later from the writer
  // thread, when the loop should already be waiting on the pipe.
  source.send("abc");
  std::thread writer([&] {
    std::this_thread::sleep_for(20ms);
    source.send("de");
  });
  EXPECT_TRUE(loop.runUntil([&] { return source.received.size() == 5; }, 5s));
  writer.join();
  EXPECT_EQ(source.received, "abcde");
  EXPECT_TRUE(source.onLoopThread);
}

TEST_F(RunLoopSourceTest, PostsTimersAndStopStillWakeTheWait) {
  bool posted = false;
  // The pipe stays silent throughout this test, so each wake-up has to come from the loop's own
  // post, timer or stop.
  std::thread poster([&] {
    std::this_thread::sleep_for(20ms);
    loop.post([&] { posted = true; });
  });
  EXPECT_TRUE(loop.runUntil([&] { return posted; }, 5s));
  poster.join();

  bool fired = false;
  loop.schedule(10ms, [&] { fired = true; });
  EXPECT_TRUE(loop.runUntil([&] { return fired; }, 5s));

  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    loop.stop();
  });
  const auto start = std::chrono::steady_clock::now();
  // Has no condition and no deadline: only the stop() from the other thread ends it.
  loop.run();
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(RunLoopSourceTest, WakesForTheSourcesOwnTimeoutAndForgetsARemovedSource) {
  // At 10 ms apiece, 100 ms allow about ten waits; asking for more than two leaves room for a slow
  // machine.
  source.timeout = 10ms;
  loop.runFor(100ms);
  EXPECT_GT(source.waits, 2);  // woken by its timeout, not only at the end
  loop.removeSource(source);
  // The byte stays in the pipe: with the source removed, the loop must no longer dispatch it.
  source.send("x");
  loop.runFor(20ms);
  EXPECT_EQ(source.received, "");
}

}  // namespace
}  // namespace platform
