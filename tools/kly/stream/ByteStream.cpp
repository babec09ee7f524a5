#include "tools/kly/stream/ByteStream.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <variant>

#include "platform/foundation/Description.h"
#include "platform/foundation/RunLoop.h"
#include "tools/kly/link/BridgeSession.h"
#include "tools/kly/link/StreamEvents.h"
#include "tools/kly/stream/ByteSink.h"
#include "tools/kly/stream/ByteSource.h"
#include "tools/kly/stream/EchoCheck.h"

namespace kly::tool {

namespace {

using platform::Duration;
using platform::seconds;
using platform::TimePoint;

// Chunks per piece handed to the manager, and how many may still be queued when the next piece
// goes in: together they stay below the manager's limit of ten queued operations.
constexpr std::uint64_t kChunksPerPiece = 6;
constexpr std::uint64_t kRefillBelow = 3;
// Bytes read ahead of the link.
constexpr std::size_t kReadAhead = std::size_t{64} * 1024;
// A write the manager refuses is tried again after a pause, for a while.
constexpr Duration kRefusedRetry = seconds(0.02);
constexpr Duration kRefusedDeadline = seconds(2.0);
// What the chip may still hold when the sending is over, for the wait for its echo.
constexpr std::uint64_t kChipBufferBytes = 4096;
constexpr Duration kLeastQuiet = seconds(0.5);
// Beyond what the link needs to move the chip's buffer and be acknowledged, this long without
// anything moving while bytes wait is a stall worth telling.
constexpr Duration kStallMargin = seconds(5.0);
// An acknowledge count no chunk can stay below: the next chunk goes with response.
constexpr std::int64_t kForceResponse = std::int64_t{1} << 40;

// The manager's own texts for its timeouts, shown beside the English.
constexpr std::string_view kBufferTimeout = "等待缓存超时";
constexpr std::string_view kAckTimeout = "等待应答超时";

TimePoint now() {
  return platform::RunLoop::main().clock().now();
}

std::string secondsText(Duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
  return text;
}

}  // namespace

// What the write callbacks report from the manager's worker, and the count of events that
// wake the stream. Shared with callbacks that may outlive the stream.
struct ByteStream::Shared {
  struct Report {
    std::uint64_t bytes;
    bool withResponse;
  };

  std::mutex mutex;
  std::deque<Report> reports;
  std::atomic<std::uint64_t> events{0};

  void bump() {
    ++events;
    platform::RunLoop::main().post([] {});
  }
};

// Watches the source's descriptor on the main loop and reads it when it is ready.
class ByteStream::SourceWatch final : public platform::RunLoop::Source {
 public:
  SourceWatch(ByteStream& stream, int fd) : stream_(stream), fd_(fd) {
    platform::RunLoop::main().addSource(*this);
  }
  ~SourceWatch() override { platform::RunLoop::main().removeSource(*this); }
  SourceWatch(const SourceWatch&) = delete;
  SourceWatch& operator=(const SourceWatch&) = delete;

  bool dispatch() override {
    if (!stream_.wantsInput()) {
      return false;
    }
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) {
      return false;
    }
    return stream_.readSource();
  }
  Wait wait() const override {
    if (!stream_.wantsInput()) {
      return {};
    }
    return {fd_, POLLIN, std::nullopt};
  }

 private:
  ByteStream& stream_;
  const int fd_;
};

ByteStream::ByteStream(BridgeSession& session, ByteSource& source, Settings settings)
    : session_(session), source_(source), settings_(settings), shared_(std::make_shared<Shared>()) {
  counts_.total = source.size();
  if (!settings_.acknowledgeAll) {
    counts_.askedToAcknowledge = 0;
  }
}

ByteStream::~ByteStream() {
  if (relinked_) {
    session_.onReceived = nullptr;
    session_.onManagerEvent = nullptr;
  }
  platform::RunLoop::main().cancelAll(shared_.get());
}

void ByteStream::wake() {
  shared_->bump();
}

double ByteStream::seconds() const {
  return std::chrono::duration<double>(end_.value_or(now()) - start_).count();
}

void ByteStream::fail(ToolFailure failure) {
  if (!failure_) {
    failure_ = std::move(failure);
  }
}

bool ByteStream::wantsInput() const {
  if (sourceEnded_ || failure_ || pendingBytes() >= kReadAhead) {
    return false;
  }
  if (sink_ != nullptr && sink_->backlog() > sink_->limit()) {
    return false;
  }
  return echo_ == nullptr || echo_->room() > pendingBytes();
}

bool ByteStream::readSource() {
  std::size_t room = kReadAhead - pendingBytes();
  if (echo_ != nullptr) {
    room = std::min(room, echo_->room() - pendingBytes());
  }
  // What the manager has reported is dropped from the front once it is half the buffer.
  if (flightHead_ > 0 && flightHead_ >= pending_.size() / 2) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(flightHead_));
    pendingHead_ -= flightHead_;
    flightHead_ = 0;
  }
  const std::size_t before = pending_.size();
  pending_.resize(before + room);
  try {
    const auto read = source_.read(std::span(pending_).subspan(before));
    pending_.resize(before + read.bytes);
    if (read.discardEarlier) {
      // Only what was not handed over yet: chunks with the manager stay until reported.
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(pendingHead_),
                     pending_.begin() + static_cast<std::ptrdiff_t>(before));
    }
    sourceEnded_ = read.ended;
    if (read.bytes > 0 || read.ended) {
      shared_->bump();
      return true;
    }
  } catch (const ToolFailure& failure) {
    pending_.resize(before);
    fail(failure);
    shared_->bump();
  }
  return false;
}

void ByteStream::run() {
  auto& manager = session_.manager();
  chunkBytes_ = static_cast<std::uint64_t>(manager.acknowledgedChunkLength());
  if (chunkBytes_ == 0) {
    throw ToolFailure(ExitStatus::notABridge, "no write limit known (FFF2 not set up)");
  }
  if (relinked_) {
    // The manager's events since the loss reach the stream as they come: nothing to skip.
    relinked_ = false;
  } else {
    // Events of what went before belong to no chunk of this stream.
    session_.takeManagerEvents();
    start_ = lastArrival_ = now();
  }
  lastMove_ = now();

  // The stream's hooks into the session, the sink and the main loop, for the time of the run
  // however it ends.
  struct Hooks {
    ByteStream& stream;
    std::optional<SourceWatch> watch;
    explicit Hooks(ByteStream& s) : stream(s) {
      stream.session_.onReceived = [&s](const platform::ByteData& value) { s.received(value); };
      stream.session_.onManagerEvent = [&s](const KLYBLEEvent& event) { s.managerEvent(event); };
      if (stream.sink_ != nullptr) {
        stream.sink_->setWake([shared = stream.shared_] { shared->bump(); });
      }
      if (stream.source_.readyFd() >= 0) {
        watch.emplace(stream, stream.source_.readyFd());
      }
    }
    ~Hooks() {
      // After a lost link, what the next link brings back while it is set up is the stream's
      // still (a chunk it was writing when the link went, and its confirmation): until it runs
      // again, or ends.
      if (!stream.relinked_) {
        stream.session_.onReceived = nullptr;
        stream.session_.onManagerEvent = nullptr;
      }
      if (stream.sink_ != nullptr) {
        stream.sink_->setWake({});
      }
      stream.end_ = now();
    }
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;
  };
  const Hooks hooks(*this);
  try {
    while (true) {
      // Counted before the step: a write callback or a wake that comes while it runs, after it
      // has looked, must end the wait that follows.
      const std::uint64_t events = shared_->events.load();
      const std::uint64_t reports = session_.reports();
      step();
      if (failure_) {
        throw *failure_;
      }
      if (progress_) {
        progress_(counts_);
      }
      if (finished()) {
        break;
      }
      // Woken by a write callback, a report to the observer or an event of the manager (a write
      // confirmation has no report of its own).
      session_.waitFor(
          [&] { return shared_->events.load() != events || session_.reports() != reports; },
          untilNextDeadline());
    }
  } catch (const ToolFailure& failure) {
    // The counts as the last reports left them, then the failure with them.
    takeManagerEvents();
    takeReports();
    if (failure.status() == ExitStatus::linkLost) {
      linkLost();
    }
    throw failure.withCounts(counts_, echo_ != nullptr || settings_.lingerForEcho);
  }
}

void ByteStream::step() {
  if (source_.readyFd() < 0 && wantsInput()) {
    readSource();
  }
  // The manager's events first: a timeout belongs to the chunks of a lost link while their
  // reports are still to come, and, taken before the callbacks of the chunks it cancelled, it is
  // the failure rather than the cancellation.
  takeManagerEvents();
  takeReports();
  if (cancelled_) {
    fail(ToolFailure(ExitStatus::transferTimeout, "the manager cancelled the queued chunks"));
  }
  if (sink_ != nullptr) {
    try {
      sink_->check();
    } catch (const ToolFailure& failure) {
      fail(failure);
    }
  }
  handOver();
  const bool waiting = pendingBytes() > 0 || !inFlight_.empty();
  if (!waiting) {
    waitingSince_.reset();
  } else if (!waitingSince_) {
    waitingSince_ = now();
  }
  if (!sentAll_ && sourceEnded_ && pendingBytes() == 0 && inFlight_.empty()) {
    sentAll_ = now();
    lastArrival_ = std::max(lastArrival_, *sentAll_);
  }
  checkDeadlines();
}

void ByteStream::takeReports() {
  std::deque<Shared::Report> reports;
  {
    std::lock_guard lock(shared_->mutex);
    reports.swap(shared_->reports);
  }
  for (const auto& report : reports) {
    if (inFlight_.empty()) {
      break;  // not of this stream
    }
    const std::uint64_t chunk = inFlight_.front();
    inFlight_.pop_front();
    const bool ofLostLink = carried_ > 0;
    carried_ -= ofLostLink ? 1 : 0;
    lastMove_ = now();
    if (report.bytes == 0) {
      if (ofLostLink) {
        // Cancelled when the link went, never written: it goes again, first.
        rewind_ = true;
      } else {
        // The manager gave up and cancelled what was queued; its log says why.
        cancelled_ = true;
      }
      continue;
    }
    counts_.handed += report.bytes;
    if (!rewind_) {
      flightHead_ += chunk;
    }
    if (report.withResponse) {
      ackPoints_.push_back(counts_.handed);
      if (counts_.askedToAcknowledge) {
        counts_.askedToAcknowledge = counts_.handed;
      }
    }
  }
  if (rewind_ && inFlight_.empty()) {
    pendingHead_ = flightHead_;
    rewind_ = false;
  }
  // Each confirmation of a write on FFF2 belongs to the oldest chunk sent with response.
  while (!ackPoints_.empty() && !confirmations_.empty()) {
    const std::uint64_t end = ackPoints_.front();
    const auto error = std::move(confirmations_.front());
    ackPoints_.pop_front();
    confirmations_.pop_front();
    if (error) {
      fail(ToolFailure(ExitStatus::writeRefused, "the chip refused the write ending at byte " +
                                                     std::to_string(end) + ": " + *error));
      break;
    }
    counts_.acknowledged = end;
  }
}

void ByteStream::takeManagerEvents() {
  session_.takeManagerEvents();
  if (!confirmations_.empty()) {
    takeReports();
  }
}

void ByteStream::managerEvent(const KLYBLEEvent& event) {
  if (const auto* timeout = std::get_if<KLYBLETimeout>(&event)) {
    if (carried_ > 0) {
      return;  // the manager gave up on the lost link: its chunks go again
    }
    if (timeout->kind == KLYBLETimeout::Kind::readiness) {
      fail(ToolFailure(ExitStatus::transferTimeout, "the chip's buffer never became writable",
                       std::string(kBufferTimeout)));
    } else {
      fail(ToolFailure(ExitStatus::transferTimeout, "the chip never acknowledged a write",
                       std::string(kAckTimeout)));
    }
  } else if (const auto* confirmed = std::get_if<KLYBLEWriteConfirmed>(&event);
             confirmed != nullptr && confirmed->acknowledgedBytes) {
    // A chunk of the acknowledged path; which of this stream's it is, the write callbacks say.
    confirmations_.push_back(confirmed->error ? std::optional(platform::describe(*confirmed->error))
                                              : std::nullopt);
  } else {
    return;
  }
  ++shared_->events;
}

void ByteStream::handOver() {
  auto& manager = session_.manager();
  const auto chunk = static_cast<std::size_t>(chunkBytes_);
  // Chunks queued for a lost link are reported (written on the new one, or cancelled to go
  // again) before anything follows them.
  if (carried_ > 0 || rewind_) {
    return;
  }
  while (!failure_ && pendingBytes() > 0 && inFlight_.size() < kRefillBelow) {
    // While the chip reports its serial send buffer full, the next piece waits.
    if (manager.sendCallBack()) {
      if (!heldByChipSince_) {
        heldByChipSince_ = now();
      }
      return;
    }
    heldByChipSince_.reset();
    // The last chunk goes alone and with response once the worker is idle (only then may its
    // acknowledge count be set), so the chip acknowledges the whole stream. Until the end is
    // known, a stream that must be acknowledged whole keeps a chunk back for that.
    const std::size_t size = pendingBytes();
    const bool holdLast = sourceEnded_ || settings_.acknowledgeAll;
    bool force = false;
    std::size_t piece = 0;
    if (holdLast && size <= chunk) {
      if (!sourceEnded_ || !inFlight_.empty()) {
        return;
      }
      force = true;
      piece = size;
    } else {
      piece = std::min<std::size_t>(size - (holdLast ? chunk : 0), chunk * kChunksPerPiece);
    }
    if (force) {
      manager.setWriteCount(kForceResponse);
    }
    const auto from = pending_.begin() + static_cast<std::ptrdiff_t>(pendingHead_);
    const platform::ByteData bytes(from, from + static_cast<std::ptrdiff_t>(piece));
    const auto onWritten = [shared = shared_,
                            manager = KLYBLEManager::getInstance()](std::int64_t length) {
      // The manager starts its acknowledge count again only after a chunk sent with response.
      const bool withResponse = length > 0 && manager->writeCount() == 0;
      {
        std::lock_guard lock(shared->mutex);
        shared->reports.push_back({static_cast<std::uint64_t>(length), withResponse});
      }
      shared->bump();
    };
    if (!manager.writeData(bytes, session_.peripheral(), session_.transmitChannel(), onWritten)) {
      if (!refusedSince_) {
        refusedSince_ = now();
      }
      platform::RunLoop::main().schedule(
          kRefusedRetry, [shared = shared_] { shared->bump(); }, shared_.get());
      return;
    }
    refusedSince_.reset();
    if (echo_ != nullptr) {
      echo_->sent(bytes);
    }
    for (std::size_t at = 0; at < piece; at += chunk) {
      inFlight_.push_back(std::min(chunk, piece - at));
    }
    pendingHead_ += piece;
  }
}

bool ByteStream::waitingForEcho() const {
  if (echo_ == nullptr || echo_->matched() >= counts_.handed) {
    return false;
  }
  // Nothing more to send, or nothing more may be sent before the echo makes room.
  const std::size_t pending = pendingBytes();
  return sentAll_ || (pending > 0 && echo_->room() <= pending) ||
         (pending == 0 && echo_->room() == 0);
}

bool ByteStream::finished() const {
  if (!sentAll_) {
    return false;
  }
  if (settings_.acknowledgeAll && counts_.acknowledged < counts_.handed) {
    return false;
  }
  if (echo_ != nullptr && echo_->matched() < counts_.handed) {
    return false;
  }
  if (settings_.lingerForEcho) {
    const auto stillOut = counts_.handed - std::min(counts_.handed, counts_.received);
    const Duration quiet =
        std::max(kLeastQuiet, session_.timing().drainTime(std::min(stillOut, kChipBufferBytes)));
    if (now() - lastArrival_ < quiet) {
      return false;
    }
  }
  return sink_ == nullptr || sink_->backlog() == 0;
}

Duration ByteStream::untilNextDeadline() const {
  const LinkTiming& timing = session_.timing();
  std::optional<TimePoint> next;
  const auto consider = [&next](TimePoint at) { next = next ? std::min(*next, at) : at; };
  if (!inFlight_.empty()) {
    consider(lastMove_ + settings_.idleTimeout);
  }
  if (refusedSince_) {
    consider(*refusedSince_ + kRefusedDeadline);
  }
  if (waitingSince_ && !stallTold_) {
    consider(std::max(lastMove_, *waitingSince_) + stallAfter());
  }
  if (heldByChipSince_) {
    consider(*heldByChipSince_ + settings_.idleTimeout + timing.drainTime(kChipBufferBytes));
  }
  if (sentAll_) {
    if (settings_.acknowledgeAll && counts_.acknowledged < counts_.handed) {
      consider(*sentAll_ + timing.acknowledgement() + settings_.idleTimeout);
    }
    if (settings_.lingerForEcho) {
      const auto stillOut = counts_.handed - std::min(counts_.handed, counts_.received);
      consider(lastArrival_ +
               std::max(kLeastQuiet, timing.drainTime(std::min(stillOut, kChipBufferBytes))));
    }
  }
  if (waitingForEcho()) {
    consider(lastArrival_ + timing.drainTime(counts_.handed - echo_->matched()) +
             settings_.idleTimeout);
  }
  if (!next) {
    return Duration::max();
  }
  return std::max(*next - now(), Duration::zero());
}

Duration ByteStream::stallAfter() const {
  const LinkTiming& timing = session_.timing();
  return timing.drainTime(kChipBufferBytes) + timing.acknowledgement() + kStallMargin;
}

void ByteStream::tellStall(TimePoint at) {
  auto* events = session_.events();
  if (stallTold_ && lastMove_ > stallToldAt_) {
    stallTold_ = false;
    if (events != nullptr) {
      events->moving();
    }
  }
  if (stallTold_ || !waitingSince_) {
    return;
  }
  const Duration still = at - std::max(lastMove_, *waitingSince_);
  if (still < stallAfter()) {
    return;
  }
  stallTold_ = true;
  stallToldAt_ = at;
  std::string what = "the manager to report its chunks";
  if (inFlight_.empty()) {
    what = heldByChipSince_ ? "the chip to report its send buffer no longer full"
                            : "the manager to take the next piece";
  }
  if (events != nullptr) {
    events->stalled(what, std::chrono::duration<double>(still).count());
  }
}

void ByteStream::checkDeadlines() {
  const LinkTiming& timing = session_.timing();
  const TimePoint at = now();
  tellStall(at);
  if (!inFlight_.empty() && at - lastMove_ >= settings_.idleTimeout) {
    fail(ToolFailure(ExitStatus::transferTimeout, "nothing moved for " +
                                                      secondsText(settings_.idleTimeout) +
                                                      ": the manager reported no chunk"));
  }
  if (refusedSince_ && at - *refusedSince_ >= kRefusedDeadline) {
    fail(ToolFailure(ExitStatus::writeRefused,
                     "the manager refused every write for " + secondsText(kRefusedDeadline)));
  }
  if (heldByChipSince_) {
    const Duration held = settings_.idleTimeout + timing.drainTime(kChipBufferBytes);
    if (at - *heldByChipSince_ >= held) {
      fail(ToolFailure(ExitStatus::transferTimeout,
                       "the chip reported its send buffer full for " + secondsText(held)));
    }
  }
  if (sentAll_ && settings_.acknowledgeAll && counts_.acknowledged < counts_.handed) {
    const Duration wait = timing.acknowledgement() + settings_.idleTimeout;
    if (at - *sentAll_ >= wait) {
      fail(ToolFailure(ExitStatus::transferTimeout,
                       "the chip did not acknowledge the last write within " + secondsText(wait)));
    }
  }
  if (waitingForEcho()) {
    const Duration wait =
        timing.drainTime(counts_.handed - echo_->matched()) + settings_.idleTimeout;
    if (at - lastArrival_ >= wait) {
      fail(ToolFailure(ExitStatus::verifyMismatch, "only " + std::to_string(echo_->matched()) +
                                                       " of " + std::to_string(counts_.handed) +
                                                       " bytes came back on FFF1 within " +
                                                       secondsText(wait) + " of the last"));
    }
  }
}

void ByteStream::linkLost() {
  // The chunks still queued must not go out blind, nor on the next link before it is set up:
  // the queue is cancelled (they are reported unsent), and a chunk being written waits for the
  // next link's first confirmation (the manager's modem-line command, once it is set up).
  auto& manager = session_.manager();
  if (const auto queue = manager.writeQueue()) {
    queue->cancelAllOperations();
  }
  manager.setWaitResponse(false);
  carried_ = inFlight_.size();
  // Writes with response on the lost link are confirmed by nothing now.
  ackPoints_.clear();
  confirmations_.clear();
  refusedSince_.reset();
  heldByChipSince_.reset();
  relinked_ = true;
}

void ByteStream::received(const platform::ByteData& value) {
  counts_.received += value.size();
  lastArrival_ = now();
  if (sink_ != nullptr) {
    sink_->write(value);
  }
  if (echo_ == nullptr || echo_->firstDifference()) {
    return;
  }
  try {
    if (!echo_->received(value)) {
      fail(ToolFailure(ExitStatus::verifyMismatch, "what came back differs from " + source_.name() +
                                                       " at byte " +
                                                       std::to_string(*echo_->firstDifference())));
    }
  } catch (const ToolFailure& failure) {
    fail(failure);
  }
}

}  // namespace kly::tool
