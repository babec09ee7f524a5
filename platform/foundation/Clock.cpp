#include "platform/foundation/Clock.h"

#include <thread>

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
  return std::chrono::system_clock::now();
}

void SystemClock::sleepFor(Duration d) {
  std::this_thread::sleep_for(d);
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
