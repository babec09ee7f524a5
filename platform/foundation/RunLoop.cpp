#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

namespace platform {

namespace {

// The loop this thread is running now, if any.
thread_local const RunLoop* running = nullptr;

// Marks the calling thread as running `loop` for the life of the object.
class Running {
 public:
  explicit Running(const RunLoop& loop) : outer_(running) { running = &loop; }
  ~Running() { running = outer_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  const RunLoop* outer_;
};

}  // namespace

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), loopThread_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
  }
}

RunLoop& RunLoop::main() {
  // Never destroyed: worker threads that live as long as the process (the BLE write worker)
  // may still post to it or wake it while static objects are being torn down at exit.
  static RunLoop* const loop = new RunLoop;
  return *loop;
}

void RunLoop::post(Task task) {
  // Nothing posted earlier waits elsewhere, and the loop is running on this thread: the batch it
  // runs is the end of the line. Work another thread posted before this one (before, that is,
  // anything that ordered it before this call) shows in the count.
  if (running == this && postedCount_.load(std::memory_order_acquire) == 0) {
    batch_.push_back(std::move(task));
    return;
  }
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
  postedCount_.store(posted_.size(), std::memory_order_release);
  if (posted_.size() == 1) {
    wakeLocked();
  }
}

RunLoop::TimerId RunLoop::schedule(Duration delay, Task task, const void* target) {
  const TimePoint due = clock_->now() + std::max(delay, Duration::zero());
  std::lock_guard lock(mutex_);
  const TimerId id = nextTimerId_++;
  timerIndex_[id] = timers_.emplace(due, Timer{id, target, std::move(task)});
  wakeLocked();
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

void RunLoop::wakeLocked() {
  if (!waiting_) {
    return;  // the loop looks at what was posted before it waits
  }
  cv_.notify_all();
  if (wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    // A full counter already wakes the poll; nothing is lost when this write fails.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
  }
}

void RunLoop::addSource(Source& source) {
  {
    std::lock_guard lock(mutex_);
    if (wakeFd_ < 0) {
      wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
  }
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) {
    sources_.push_back(&source);
  }
}

void RunLoop::removeSource(Source& source) {
  std::erase(sources_, &source);
}

bool RunLoop::dispatchSources() {
  bool progressed = false;
  // A source may add or remove sources while it dispatches.
  const std::vector<Source*> sources = sources_;
  for (Source* source : sources) {
    while (std::find(sources_.begin(), sources_.end(), source) != sources_.end() &&
           source->dispatch()) {
      progressed = true;
    }
  }
  return progressed;
}

void RunLoop::pollSources(std::unique_lock<std::mutex>& lock, TimePoint wakeAt) {
  const int wakeFd = wakeFd_;
  // Sources are asked without our lock: they take locks of their own (a bus connection's), and
  // their callbacks post work here. A post meanwhile still wakes the poll through wakeFd.
  lock.unlock();
  std::vector<pollfd> fds;
  fds.push_back({wakeFd, POLLIN, 0});
  std::optional<Duration> within;
  if (wakeAt != TimePoint::max()) {
    within = std::max(wakeAt - clock_->now(), Duration::zero());
  }
  for (const Source* source : sources_) {
    const Source::Wait wait = source->wait();
    if (wait.fd >= 0) {
      fds.push_back({wait.fd, wait.events, 0});
    }
    if (wait.timeout && (!within || *wait.timeout < *within)) {
      within = std::max(*wait.timeout, Duration::zero());
    }
  }
  // The clock's own resolution: a timer due in 100 us is not woken a millisecond late.
  timespec timeout{};
  if (within) {
    const auto secs = std::chrono::floor<std::chrono::seconds>(*within);
    timeout.tv_sec =
        static_cast<std::time_t>(std::min<std::int64_t>(secs.count(), std::int64_t{24} * 3600));
    timeout.tv_nsec = static_cast<long>((*within - secs).count());
  }
  // The kernel may otherwise let a wake-up slip by 50 us to batch it with others.
  thread_local const bool precise = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  static_cast<void>(precise);
  if (::ppoll(fds.data(), fds.size(), within ? &timeout : nullptr, nullptr) > 0 &&
      (fds[0].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wakeFd, &count, sizeof count);
  }
  lock.lock();
}

RunLoop::Task RunLoop::takeDueTimerLocked() {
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
  const Running runningHere(*this);
  const TimePoint start = clock_->now();
  const TimePoint deadline =
      timeout >= TimePoint::max() - start ? TimePoint::max() : start + timeout;
  stopped_ = false;
  while (!done() && !stopped_) {
    if (nextInBatch_ < batch_.size()) {
      Task task = std::move(batch_[nextInBatch_++]);
      task();
      continue;
    }
    batch_.clear();
    nextInBatch_ = 0;
    std::unique_lock lock(mutex_);
    if (!posted_.empty()) {
      batch_.swap(posted_);
      postedCount_.store(0, std::memory_order_release);
      continue;
    }
    if (Task task = takeDueTimerLocked()) {
      lock.unlock();
      task();
      continue;
    }
    if (!sources_.empty()) {
      lock.unlock();
      if (dispatchSources()) {
        continue;
      }
      lock.lock();
      // A source may have posted from here without making progress.
      if (!posted_.empty() || !batch_.empty() || stopped_) {
        continue;
      }
    }
    if (clock_->now() >= deadline) {
      break;
    }
    TimePoint wakeAt = deadline;
    if (!timers_.empty() && timers_.begin()->first < wakeAt) {
      wakeAt = timers_.begin()->first;
    }
    waiting_ = true;
    if (!sources_.empty()) {
      pollSources(lock, wakeAt);
      waiting_ = false;
      continue;
    }
    // A timer scheduled from another thread while we wait may fall before wakeAt.
    const bool progressed = clock_->waitUntil(lock, cv_, wakeAt, [this, wakeAt] {
      return !posted_.empty() || stopped_ || (!timers_.empty() && timers_.begin()->first < wakeAt);
    });
    waiting_ = false;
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
  wakeLocked();
}

bool RunLoop::isLoopThread() const {
  return loopThread_.load() == std::this_thread::get_id();
}

}  // namespace platform
