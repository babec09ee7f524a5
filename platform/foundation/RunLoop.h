#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "platform/foundation/Clock.h"

namespace platform {

// An event loop: work posted from any thread and one-shot timers, run in order on the thread
// that runs the loop. The main run loop carries every platform report.
class RunLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = std::uint64_t;

  explicit RunLoop(std::shared_ptr<Clock> clock = Clock::current());
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The process-wide main loop, made on first use with the current clock.
  static RunLoop& main();

  // Thread-safe. Runs `task` on the loop's thread after the work already posted.
  void post(Task task);
  // Thread-safe. Runs `task` once after `delay`; `target` groups timers for cancelAll.
  TimerId schedule(Duration delay, Task task, const void* target = nullptr);
  void cancel(TimerId id);
  // Cancels every pending timer scheduled for `target`.
  void cancelAll(const void* target);
  std::size_t pendingTimerCount() const;

  // Runs until done() holds, stop() is called, `timeout` passes or (on virtual time) nothing can
  // happen any more. Returns done().
  bool runUntil(const std::function<bool()>& done, Duration timeout = Duration::max());
  // Runs for `d` of the loop's clock.
  void runFor(Duration d);
  // Runs until stop().
  void run();
  // Thread-safe.
  void stop();

  // True on the thread that runs (or last ran) the loop, or made it when it never ran.
  bool isLoopThread() const;
  Clock& clock() const { return *clock_; }

 private:
  struct Timer {
    TimerId id;
    const void* target;
    Task task;
  };
  using TimerQueue = std::multimap<TimePoint, Timer>;

  Task takeNextLocked();

  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> posted_;
  TimerQueue timers_;
  std::map<TimerId, TimerQueue::iterator> timerIndex_;
  TimerId nextTimerId_ = 1;
  bool stopped_ = false;
  std::atomic<std::thread::id> loopThread_;
};

}  // namespace platform
