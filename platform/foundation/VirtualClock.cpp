/*
 * Keeps a simulated time that moves only through advanceLocked, called by advance or by a run loop
 * idling in waitUntil. Worker threads are counted in active_; sleepFor gives up its count and
 * queues the thread by due time. When the count reaches zero, notifyIdle wakes the waiting loop,
 * which jumps to its deadline or the earliest sleeper, whichever comes first.
 */
#include "platform/foundation/VirtualClock.h"

#include <stdexcept>

namespace platform {

VirtualClock::VirtualClock(std::chrono::system_clock::time_point wallStart)
    : wallStart_(wallStart) {}

TimePoint VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::chrono::system_clock::time_point VirtualClock::wallNow() const {
  std::lock_guard lock(mutex_);
  return wallStart_ +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(now_.time_since_epoch());
}

void VirtualClock::sleepFor(Duration d) {
  std::unique_lock lock(mutex_);
  if (active_ <= 0) {
    throw std::logic_error("VirtualClock::sleepFor called outside an activity");
  }
  Sleeper self;
  // A negative delay counts as zero, yet even then the thread sleeps until the next advance
  // reaches it.
  sleepers_.emplace(now_ + std::max(d, Duration::zero()), &self);
  --active_;
  notifyIdle(lock);
  // advanceLocked counts the activity back in before it wakes us, so time cannot move on
  // between our wake-up and our next step.
  sleepersCv_.wait(lock, [&] { return self.woken; });
}

void VirtualClock::beginActivity() {
  std::lock_guard lock(mutex_);
  ++active_;
}

void VirtualClock::endActivity() {
  std::unique_lock lock(mutex_);
  --active_;
  notifyIdle(lock);
}

int VirtualClock::activeCount() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void VirtualClock::notifyIdle(std::unique_lock<std::mutex>& lock) {
  if (active_ != 0 || waiterMutex_ == nullptr) {
    return;
  }
  auto* waiterMutex = waiterMutex_;
  auto* waiterCv = waiterCv_;
  // waitUntil takes mutex_ while holding the waiter's lock, so taking that lock here with mutex_
  // held could deadlock.
  lock.unlock();
  {
    // Taking the waiter's lock orders this wake-up after its check of our state.
    std::lock_guard waiterLock(*waiterMutex);
    waiterCv->notify_all();
  }
  lock.lock();
}

void VirtualClock::advanceLocked(TimePoint to) {
  if (to > now_) {
    now_ = to;
  }
  bool wokeAny = false;
  while (!sleepers_.empty() && sleepers_.begin()->first <= now_) {
    sleepers_.begin()->second->woken = true;
    ++active_;
    sleepers_.erase(sleepers_.begin());
    wokeAny = true;
  }
  if (wokeAny) {
    sleepersCv_.notify_all();
  }
}

void VirtualClock::advance(Duration d) {
  std::lock_guard lock(mutex_);
  advanceLocked(now_ + d);
}

bool VirtualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                             TimePoint deadline, const std::function<bool()>& woken) {
  {
    std::lock_guard guard(mutex_);
    waiterMutex_ = lock.mutex();
    waiterCv_ = &cv;
  }
  bool progressed = true;
  while (!woken()) {
    std::unique_lock guard(mutex_);
    if (now_ >= deadline) {
      break;
    }
    if (active_ == 0) {
      // With a deadline of 10 and sleepers due at 5 and 8, time goes to 5 first; the woken sleeper
      // makes active_ 1, so 8 waits until it is idle again.
      TimePoint next = deadline;
      if (!sleepers_.empty() && sleepers_.begin()->first < next) {
        next = sleepers_.begin()->first;
      }
      // No deadline and no sleeper: time has nowhere to go, so the caller is told that nothing
      // more can happen.
      if (next == TimePoint::max()) {
        progressed = false;
        break;
      }
      advanceLocked(next);
      if (now_ >= deadline) {
        break;
      }
      continue;
    }
    // cv.wait releases only the caller's lock; holding mutex_ through it would block the
    // endActivity that should wake us.
    guard.unlock();
    cv.wait(lock);
  }
  std::lock_guard guard(mutex_);
  waiterMutex_ = nullptr;
  waiterCv_ = nullptr;
  return progressed;
}

}  // namespace platform
