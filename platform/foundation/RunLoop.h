#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Export.h"
#include "platform/foundation/Task.h"

namespace platform {

// An event loop: work posted from any thread and one-shot timers, run in order on the thread
// that runs the loop. The main run loop carries every platform report.
//
// Posted work is taken in batches: the loop takes all that is waiting under one lock and runs it
// without the lock, and a post wakes the loop only when it is waiting and nothing was waiting
// before. Work posted by the running loop's own thread while no other thread's work waits goes
// straight to the end of the batch, without the lock. So a flood of reports costs neither a lock
// nor a wake-up per report.
class PLATFORM_FOUNDATION_EXPORT RunLoop {
 public:
  using Task = platform::Task;
  using TimerId = std::uint64_t;

  explicit RunLoop(std::shared_ptr<Clock> clock = Clock::current());
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Work that arrives on a file descriptor (a bus connection, a socket), handled on the loop.
  class Source {
   public:
    struct Wait {
      int fd = -1;
      short events = 0;  // poll(2) events
      std::optional<Duration> timeout;
    };
    virtual ~Source() = default;
    // Handles one pending piece of work; false when none is left. Called until it returns false
    // whenever the loop has nothing else to run, so all pending work is done before a wait.
    virtual bool dispatch() = 0;
    // What the loop waits for next on the source's behalf.
    virtual Wait wait() const = 0;
  };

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

  // Loop thread only. While any source is added the loop waits in ppoll(2), in real time: such a
  // loop needs a clock that follows real time. A loop without sources waits on its clock.
  void addSource(Source& source);
  void removeSource(Source& source);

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

  // A timer that is due, or none.
  Task takeDueTimerLocked();
  void wakeLocked();
  // Dispatches every source until none has work left; true when one did.
  bool dispatchSources();
  // Waits in ppoll(2) on the sources and the wake descriptor until `wakeAt` at the latest, to the
  // nanosecond.
  void pollSources(std::unique_lock<std::mutex>& lock, TimePoint wakeAt);

  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Task> posted_;
  // posted_.size(), for the loop's thread to read without the lock.
  std::atomic<std::size_t> postedCount_{0};
  // The batch being run and the next task of it; loop thread only. Kept between runs, so what a
  // run left when it ended goes first in the next one, and the storage is reused.
  std::vector<Task> batch_;
  std::size_t nextInBatch_ = 0;
  TimerQueue timers_;
  std::map<TimerId, TimerQueue::iterator> timerIndex_;
  TimerId nextTimerId_ = 1;
  std::atomic<bool> stopped_{false};
  bool waiting_ = false;          // the loop waits on its clock or in ppoll(2); guarded by mutex_
  std::vector<Source*> sources_;  // loop thread only
  int wakeFd_ = -1;               // an eventfd, made with the first source; guarded by mutex_
  std::atomic<std::thread::id> loopThread_;
};

}  // namespace platform
