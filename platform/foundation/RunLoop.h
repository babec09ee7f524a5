#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Export.h"

namespace platform {

// An event loop: work posted from any thread and one-shot timers, run in order on the thread
// that runs the loop. The main run loop carries every platform report.
class PLATFORM_FOUNDATION_EXPORT RunLoop {
 public:
  using Task = std::function<void()>;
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

  // Loop thread only. While any source is added the loop waits in poll(2), in real time: such a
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

  Task takeNextLocked();
  void wakeLocked();
  // Dispatches every source until none has work left; true when one did.
  bool dispatchSources();
  // Waits in poll(2) on the sources and the wake descriptor until `wakeAt` at the latest.
  void pollSources(std::unique_lock<std::mutex>& lock, TimePoint wakeAt);

  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> posted_;
  TimerQueue timers_;
  std::map<TimerId, TimerQueue::iterator> timerIndex_;
  TimerId nextTimerId_ = 1;
  bool stopped_ = false;
  std::vector<Source*> sources_;  // loop thread only
  int wakeFd_ = -1;               // an eventfd, made with the first source; guarded by mutex_
  std::atomic<std::thread::id> loopThread_;
};

}  // namespace platform
