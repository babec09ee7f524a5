#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Export.h"

namespace platform {

// A serial work queue on one background thread: one operation at a time, first in first out;
// it can be suspended and resumed, and can cancel every operation it holds.
class PLATFORM_FOUNDATION_EXPORT OperationQueue {
 public:
  using Body = std::function<void()>;
  using Completion = std::function<void()>;

  explicit OperationQueue(std::shared_ptr<Clock> clock = Clock::current());
  // Cancels what is left, lets the running operation finish, and joins the worker.
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  // Thread-safe. `completion` runs on the worker after `body`, or in its place when the
  // operation was cancelled before it started.
  void addOperation(Body body, Completion completion = {});
  // A suspended queue starts no further operation; the running one goes on.
  void setSuspended(bool suspended);
  bool isSuspended() const;
  // Marks every operation held, the running one included, as cancelled. Those not started
  // skip their body; every completion still runs.
  void cancelAllOperations();
  // Operations held: waiting or running.
  std::size_t operationCount() const;
  // True when the operation now running on the worker was cancelled. Only on the worker.
  bool isCurrentOperationCancelled() const;
  // Blocks until the queue holds nothing. Not from the worker.
  void waitUntilAllOperationsAreFinished();

 private:
  struct Operation {
    Body body;
    Completion completion;
    bool cancelled = false;
  };

  void workerLoop();
  bool hasRunnableLocked() const;
  void updateActivityLocked();

  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable drained_;
  std::deque<Operation> pending_;
  bool running_ = false;
  bool runningCancelled_ = false;
  bool suspended_ = false;
  bool stopping_ = false;
  bool active_ = false;  // holds an activity on the clock
  std::thread worker_;
};

}  // namespace platform
