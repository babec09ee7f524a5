#include "tools/kly/stream/FdSink.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

namespace {

// At most what a pipe takes at once without blocking once it polls writable, so the writer
// notices a stop request within one poll.
constexpr std::size_t kWriteBytes = 4096;
constexpr int kPollMs = 100;
constexpr auto kStopWait = std::chrono::seconds(1);

}  // namespace

struct FdSink::Shared {
  const int fd;
  const std::string name;
  const std::size_t limit;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::string queued;  // from `head` on
  std::size_t head = 0;
  std::size_t writing = 0;  // bytes taken out of `queued` and not written yet
  std::optional<std::string> error;
  std::function<void()> wake;
  bool stopping = false;
  bool finished = false;

  Shared(int f, std::string n, std::size_t l) : fd(f), name(std::move(n)), limit(l) {}

  std::size_t queuedBytes() const { return queued.size() - head; }

  void append(std::string_view text) {
    // What was written is dropped from the front once it is half the text held.
    if (head > 0 && head >= queued.size() / 2) {
      queued.erase(0, head);
      head = 0;
    }
    queued.append(text);
  }

  void run() {
    std::string batch;
    while (true) {
      std::function<void()> toWake;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping || queuedBytes() > 0; });
        if (stopping) {
          break;
        }
        const std::size_t take = std::min(queuedBytes(), kWriteBytes);
        batch.assign(queued, head, take);
        head += take;
        if (head == queued.size()) {
          queued.clear();
          head = 0;
        }
        writing = take;
      }
      const std::optional<std::string> failed = deliver(batch);
      {
        std::lock_guard lock(mutex);
        const std::size_t before = queuedBytes() + writing;
        writing = 0;
        const std::size_t after = queuedBytes();
        if (failed) {
          error = failed;
          queued.clear();
          head = 0;
        }
        // Woken when it falls below half the limit, or empties, or fails.
        if (failed || after == 0 || (before > limit / 2 && after <= limit / 2)) {
          toWake = wake;
        }
        if (failed) {
          stopping = true;
        }
        changed.notify_all();
      }
      if (toWake) {
        toWake();
      }
      if (failed) {
        break;
      }
    }
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
  }

  // Writes the batch; the reason when the descriptor refuses it.
  std::optional<std::string> deliver(std::string_view batch) {
    while (!batch.empty()) {
      pollfd ready{fd, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, kPollMs);
      if (polled == 0 || (polled < 0 && errno == EINTR)) {
        std::lock_guard lock(mutex);
        if (stopping) {
          return std::nullopt;
        }
        continue;
      }
      const auto written = ::write(fd, batch.data(), batch.size());
      if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      if (written <= 0) {
        return std::string(std::strerror(written < 0 ? errno : EIO));
      }
      batch.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
  }
};

FdSink::FdSink(int fd, std::string name, std::size_t limit)
    : limit_(limit), shared_(std::make_shared<Shared>(fd, std::move(name), limit)) {
  std::thread([shared = shared_] { shared->run(); }).detach();
}

FdSink::~FdSink() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->changed.notify_all();
  // A writer held in a write to an output that takes nothing is left to the end of the process.
  shared_->changed.wait_for(lock, kStopWait, [this] { return shared_->finished; });
}

void FdSink::write(std::span<const std::uint8_t> bytes) {
  write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void FdSink::write(std::string_view text) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->error || text.empty()) {
    return;
  }
  shared_->append(text);
  shared_->changed.notify_all();
}

std::size_t FdSink::backlog() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->queuedBytes() + shared_->writing;
}

void FdSink::setWake(std::function<void()> wake) {
  std::lock_guard lock(shared_->mutex);
  shared_->wake = std::move(wake);
}

void FdSink::drain(const std::function<bool()>& stop) {
  std::unique_lock lock(shared_->mutex);
  while (shared_->queuedBytes() + shared_->writing > 0 && !shared_->error && !stop()) {
    shared_->changed.wait_for(lock, std::chrono::milliseconds(kPollMs));
  }
}

void FdSink::check() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->error) {
    throw ToolFailure(ExitStatus::failure,
                      "cannot write " + shared_->name + ": " + *shared_->error);
  }
}

}  // namespace kly::tool
