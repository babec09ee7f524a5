#include "platform/foundation/OperationQueue.h"

namespace platform {

OperationQueue::OperationQueue(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), worker_([this] { workerLoop(); }) {}

OperationQueue::~OperationQueue() {
  {
    std::lock_guard lock(mutex_);
    for (auto& op : pending_) {
      op.cancelled = true;
    }
    runningCancelled_ = running_;
    suspended_ = false;
    stopping_ = true;
    updateActivityLocked();
    cv_.notify_all();
  }
  worker_.join();
}

bool OperationQueue::hasRunnableLocked() const {
  return !suspended_ && !pending_.empty();
}

// The worker counts as active on the clock while it runs an operation or has one it may start,
// so virtual time waits for it; the activity is taken by the thread that makes work available,
// before the worker wakes, so no moment is left where time could slip past queued work.
void OperationQueue::updateActivityLocked() {
  const bool wantActive = running_ || hasRunnableLocked();
  if (wantActive == active_) {
    return;
  }
  active_ = wantActive;
  if (wantActive) {
    clock_->beginActivity();
  } else {
    clock_->endActivity();
  }
}

void OperationQueue::addOperation(Body body, Completion completion) {
  std::lock_guard lock(mutex_);
  pending_.push_back(Operation{std::move(body), std::move(completion)});
  updateActivityLocked();
  cv_.notify_all();
}

void OperationQueue::setSuspended(bool suspended) {
  std::lock_guard lock(mutex_);
  suspended_ = suspended;
  updateActivityLocked();
  cv_.notify_all();
}

bool OperationQueue::isSuspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

void OperationQueue::cancelAllOperations() {
  std::lock_guard lock(mutex_);
  for (auto& op : pending_) {
    op.cancelled = true;
  }
  if (running_) {
    runningCancelled_ = true;
  }
  cv_.notify_all();
}

std::size_t OperationQueue::operationCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size() + (running_ ? 1 : 0);
}

bool OperationQueue::isCurrentOperationCancelled() const {
  std::lock_guard lock(mutex_);
  return runningCancelled_;
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  std::unique_lock lock(mutex_);
  drained_.wait(lock, [this] { return pending_.empty() && !running_; });
}

void OperationQueue::workerLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (!hasRunnableLocked()) {
      if (stopping_ && pending_.empty()) {
        return;
      }
      cv_.wait(lock);
      continue;
    }
    Operation op = std::move(pending_.front());
    pending_.pop_front();
    running_ = true;
    runningCancelled_ = op.cancelled;
    updateActivityLocked();
    lock.unlock();
    if (!op.cancelled && op.body) {
      op.body();
    }
    if (op.completion) {
      op.completion();
    }
    lock.lock();
    running_ = false;
    runningCancelled_ = false;
    updateActivityLocked();
    if (pending_.empty()) {
      drained_.notify_all();
    }
  }
}

}  // namespace platform
