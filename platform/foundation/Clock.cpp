#include "platform/foundation/Clock.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

struct CurrentClock {
  std::mutex mutex;
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
};

CurrentClock& currentClock() {
  static CurrentClock instance;
  return instance;
}

}  // namespace

std::shared_ptr<Clock> Clock::current() {
  auto& c = currentClock();
  std::lock_guard lock(c.mutex);
  return c.clock;
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
  auto& c = currentClock();
  std::lock_guard lock(c.mutex);
  c.clock = std::move(clock);
}

TimePoint SystemClock::now() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

std::chrono::system_clock::time_point SystemClock::wallNow() const {
  // The kernel's last tick: a few milliseconds behind at most, plenty for a time shown to
  // people, and read without asking the clock hardware, which costs more than a log line's
  // other work.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

void SystemClock::sleepFor(Duration d) {
  sleepUntil(now() + d);
}

void SystemClock::sleepUntil(TimePoint deadline) {
  // The default slack of 50 us lets the kernel wake a sleeper late to batch wake-ups; on a
  // worker pacing itself by 1 ms sleeps that alone adds 5 %.
  thread_local const bool precise = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  static_cast<void>(precise);
  // steady_clock is CLOCK_MONOTONIC.
  const auto since = deadline.time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  timespec at{};
  at.tv_sec = static_cast<std::time_t>(secs.count());
  at.tv_nsec = static_cast<long>((since - secs).count());
  if (at.tv_sec < 0) {
    return;
  }
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

bool SystemClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            TimePoint deadline, const std::function<bool()>& woken) {
  if (deadline == TimePoint::max()) {
    cv.wait(lock, woken);
  } else {
    cv.wait_until(lock, deadline, woken);
  }
  return true;
}

}  // namespace platform
