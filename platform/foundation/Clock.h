#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Export.h"

namespace platform {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

// Seconds as a Duration, for the many delays the platform states in seconds.
constexpr Duration seconds(double s) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

// The source of time for run loops, timers and worker sleeps. Production uses the system
// clock; tests install a VirtualClock so that long timeouts cost no wall time.
class PLATFORM_FOUNDATION_EXPORT Clock {
 public:
  virtual ~Clock() = default;

  virtual TimePoint now() const = 0;
  // Wall-clock time, for timestamps shown to people (to a few milliseconds).
  virtual std::chrono::system_clock::time_point wallNow() const = 0;
  // Blocks the calling worker thread for d.
  virtual void sleepFor(Duration d) = 0;
  // Blocks the calling worker thread until `deadline`; returns at once when it has passed.
  virtual void sleepUntil(TimePoint deadline) { sleepFor(deadline - now()); }

  // A thread that has work to do without waiting for time holds an activity, so that a virtual
  // clock never moves while it runs. No-ops on the system clock.
  virtual void beginActivity() {}
  virtual void endActivity() {}

  // Used by the run loop with `lock` held: returns once woken() is true or `deadline` has
  // passed. Returns false when nothing can ever happen (a virtual clock with no deadline, no
  // sleeper and no activity), so a loop waiting for an event that cannot come returns.
  virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         TimePoint deadline, const std::function<bool()>& woken) = 0;

  // The process-wide clock. Replace it before the first run loop or worker is created.
  static std::shared_ptr<Clock> current();
  static void setCurrent(std::shared_ptr<Clock> clock);
};

// RAII holder of one activity on a clock.
class PLATFORM_FOUNDATION_EXPORT ClockActivity {
 public:
  explicit ClockActivity(Clock& clock) : clock_(clock) { clock_.beginActivity(); }
  ~ClockActivity() { clock_.endActivity(); }
  ClockActivity(const ClockActivity&) = delete;
  ClockActivity& operator=(const ClockActivity&) = delete;

 private:
  Clock& clock_;
};

// Sleeps wake as close to their deadline as the kernel can: the sleeping thread's timer slack
// is set to its minimum.
class PLATFORM_FOUNDATION_EXPORT SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  std::chrono::system_clock::time_point wallNow() const override;
  void sleepFor(Duration d) override;
  void sleepUntil(TimePoint deadline) override;
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& woken) override;
};

}  // namespace platform
