#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Export.h"

namespace platform {

// Discrete-event time for tests. Time moves only when the run loop waiting on it has nothing
// to do and no thread holds an activity; it then jumps to the next due timer or the earliest
// sleeping worker. A 5000-poll wait or a 2-second timeout thus costs no wall time and gives the
// same order of events on any machine.
//
// Rule for worker threads: call sleepFor only while holding an activity (OperationQueue does
// this for its operations); the sleep releases it until the thread is woken.
class PLATFORM_FOUNDATION_EXPORT VirtualClock final : public Clock {
 public:
  explicit VirtualClock(
      std::chrono::system_clock::time_point wallStart = std::chrono::system_clock::now());

  TimePoint now() const override;
  std::chrono::system_clock::time_point wallNow() const override;
  void sleepFor(Duration d) override;
  void beginActivity() override;
  void endActivity() override;
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& woken) override;

  // Moves time forward by d at once, waking the sleepers that fall due. For tests that drive
  // time without a run loop.
  void advance(Duration d);

  // Threads currently holding an activity (not asleep).
  int activeCount() const;

 private:
  struct Sleeper {
    bool woken = false;
  };

  void advanceLocked(TimePoint to);
  void notifyIdle(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable sleepersCv_;
  TimePoint now_{};
  std::chrono::system_clock::time_point wallStart_;
  std::multimap<TimePoint, Sleeper*> sleepers_;
  int active_ = 0;
  // The run loop currently waiting, told when the last activity ends.
  std::mutex* waiterMutex_ = nullptr;
  std::condition_variable* waiterCv_ = nullptr;
};

}  // namespace platform
