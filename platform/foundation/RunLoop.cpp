#include "platform/foundation/RunLoop.h"

namespace platform {

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), loopThread_(std::this_thread::get_id()) {}

RunLoop& RunLoop::main() {
  // Never destroyed: worker threads that live as long as the process (the BLE write worker)
  // may still post to it or wake it while static objects are being torn down at exit.
  static RunLoop* const loop = new RunLoop;
  return *loop;
}

void RunLoop::post(Task task) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
  cv_.notify_all();
}

RunLoop::TimerId RunLoop::schedule(Duration delay, Task task, const void* target) {
  const TimePoint due = clock_->now() + std::max(delay, Duration::zero());
  std::lock_guard lock(mutex_);
  const TimerId id = nextTimerId_++;
  timerIndex_[id] = timers_.emplace(due, Timer{id, target, std::move(task)});
  cv_.notify_all();
  return id;
}

void RunLoop::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  auto it = timerIndex_.find(id);
  if (it == timerIndex_.end()) {
    return;
  }
  timers_.erase(it->second);
  timerIndex_.erase(it);
}

void RunLoop::cancelAll(const void* target) {
  std::lock_guard lock(mutex_);
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->second.target == target) {
      timerIndex_.erase(it->second.id);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t RunLoop::pendingTimerCount() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

RunLoop::Task RunLoop::takeNextLocked() {
  if (!posted_.empty()) {
    Task task = std::move(posted_.front());
    posted_.pop_front();
    return task;
  }
  if (!timers_.empty() && timers_.begin()->first <= clock_->now()) {
    Task task = std::move(timers_.begin()->second.task);
    timerIndex_.erase(timers_.begin()->second.id);
    timers_.erase(timers_.begin());
    return task;
  }
  return nullptr;
}

bool RunLoop::runUntil(const std::function<bool()>& done, Duration timeout) {
  loopThread_ = std::this_thread::get_id();
  const TimePoint start = clock_->now();
  const TimePoint deadline =
      timeout >= TimePoint::max() - start ? TimePoint::max() : start + timeout;
  {
    std::lock_guard lock(mutex_);
    stopped_ = false;
  }
  while (!done()) {
    std::unique_lock lock(mutex_);
    if (stopped_) {
      break;
    }
    if (Task task = takeNextLocked()) {
      lock.unlock();
      task();
      continue;
    }
    if (clock_->now() >= deadline) {
      break;
    }
    TimePoint wakeAt = deadline;
    if (!timers_.empty() && timers_.begin()->first < wakeAt) {
      wakeAt = timers_.begin()->first;
    }
    // A timer scheduled from another thread while we wait may fall before wakeAt.
    const bool progressed = clock_->waitUntil(lock, cv_, wakeAt, [this, wakeAt] {
      return !posted_.empty() || stopped_ || (!timers_.empty() && timers_.begin()->first < wakeAt);
    });
    if (!progressed) {
      break;
    }
  }
  return done();
}

void RunLoop::runFor(Duration d) {
  runUntil([] { return false; }, d);
}

void RunLoop::run() {
  runUntil([] { return false; });
}

void RunLoop::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  cv_.notify_all();
}

bool RunLoop::isLoopThread() const {
  return loopThread_.load() == std::this_thread::get_id();
}

}  // namespace platform
