#include "apps/kly-app/Transfer.h"

#include <algorithm>

#include "apps/kly-app/BridgeLink.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/RunLoop.h"

namespace klyapp {

namespace {

// Chunks per piece handed to the manager, and how many may still be queued when the next piece
// goes in: together they stay below the manager's limit of ten queued operations.
constexpr std::uint64_t kChunksPerPiece = 6;
constexpr std::uint64_t kRefillBelow = 3;
// While it runs, a transfer also looks this often: to try a refused write again, and to notice
// a link where nothing moves.
constexpr platform::Duration kTick = platform::seconds(0.05);
// An acknowledge count no chunk can stay below: the next chunk goes with response.
constexpr std::int64_t kForceResponse = std::int64_t{1} << 40;

platform::TimePoint now() {
  return platform::RunLoop::main().clock().now();
}

}  // namespace

std::shared_ptr<Transfer> Transfer::start(BridgeLink& link, platform::ByteData bytes,
                                          Progress progress, Finished finished) {
  std::shared_ptr<Transfer> transfer(
      new Transfer(link, std::move(bytes), std::move(progress), std::move(finished)));
  link.addObserver(transfer);
  transfer->step();
  if (!transfer->isFinished()) {
    transfer->scheduleTick();
  }
  return transfer;
}

Transfer::Transfer(BridgeLink& link, platform::ByteData bytes, Progress progress, Finished finished)
    : link_(link),
      bytes_(std::move(bytes)),
      progress_(std::move(progress)),
      finished_(std::move(finished)),
      lastMove_(now()) {
  counts_.total = bytes_.size();
  chunk_ = static_cast<std::uint64_t>(link.manager().acknowledgedChunkLength());
}

Transfer::~Transfer() {
  platform::RunLoop::main().cancelAll(this);
}

void Transfer::scheduleTick() {
  platform::RunLoop::main().schedule(
      kTick,
      [weak = weak_from_this()] {
        if (const auto transfer = weak.lock(); transfer && !transfer->isFinished()) {
          transfer->step();
          if (!transfer->isFinished()) {
            transfer->scheduleTick();
          }
        }
      },
      this);
}

void Transfer::step() {
  if (isFinished()) {
    return;
  }
  if (chunk_ == 0) {
    finish("no write limit known: the chip's FFF2 channel was not set up");
    return;
  }
  const Counts before = counts_;
  takeReports();
  if (isFinished()) {
    return;
  }
  handOver();
  if (counts_.handed != before.handed || counts_.acknowledged != before.acknowledged) {
    lastMove_ = now();
    if (progress_) {
      progress_(counts_);
    }
  }
  if (counts_.acknowledged == counts_.total && next_ == bytes_.size()) {
    finish(std::nullopt);
  } else if (now() - lastMove_ > kStallLimit) {
    finish("nothing moved for 90 s; the chip did not take or acknowledge the data");
  }
}

void Transfer::fail(const std::string& reason) {
  if (!isFinished()) {
    takeReports();
    finish(reason);
  }
}

void Transfer::finish(const std::optional<std::string>& failure) {
  platform::RunLoop::main().cancelAll(this);
  const Finished finished = std::move(finished_);
  finished_ = nullptr;
  if (finished) {
    finished(counts_, failure);
  }
}

void Transfer::takeReports() {
  std::deque<Report> reports;
  {
    std::lock_guard lock(shared_->mutex);
    reports.swap(shared_->reports);
  }
  for (const auto& report : reports) {
    if (queuedChunks_ > 0) {
      --queuedChunks_;
    }
    if (report.bytes == 0) {
      continue;
    }
    counts_.handed += report.bytes;
    if (report.withResponse) {
      ackPoints_.push_back(counts_.handed);
    }
  }
  // Each confirmation of a write on FFF2 belongs to the oldest chunk sent with response.
  while (!ackPoints_.empty() && !confirmations_.empty()) {
    const std::uint64_t end = ackPoints_.front();
    const auto error = confirmations_.front();
    ackPoints_.pop_front();
    confirmations_.pop_front();
    if (error) {
      finish("the chip refused the write ending at byte " + std::to_string(end) + ": " + *error);
      return;
    }
    counts_.acknowledged = end;
  }
}

void Transfer::linkManagerEvent(const kly::KLYBLEEvent& event) {
  if (isFinished()) {
    return;
  }
  if (const auto* timeout = std::get_if<kly::KLYBLETimeout>(&event)) {
    takeReports();
    finish(timeout->kind == kly::KLYBLETimeout::Kind::readiness
               ? "等待缓存超时 (the chip's buffer never became writable)"
               : "等待应答超时 (the chip never acknowledged a write)");
  } else if (const auto* confirmed = std::get_if<kly::KLYBLEWriteConfirmed>(&event);
             confirmed != nullptr && confirmed->acknowledgedBytes) {
    // A chunk of the acknowledged path; which of this transfer's it is, the write callbacks say.
    confirmations_.push_back(confirmed->error ? std::optional(platform::describe(*confirmed->error))
                                              : std::nullopt);
  }
}

void Transfer::linkActivity() {
  step();
}

void Transfer::linkEnded(const std::string& message, bool /*byUser*/) {
  fail(message);
}

void Transfer::handOver() {
  auto& manager = link_.manager();
  while (next_ < bytes_.size() && queuedChunks_ < kRefillBelow) {
    // While the chip reports its serial send buffer full, the next piece waits.
    if (manager.sendCallBack()) {
      return;
    }
    const std::size_t left = bytes_.size() - next_;
    std::size_t piece = 0;
    if (left <= chunk_) {
      // The last chunk alone, once the worker is idle, so that it is the one with response.
      if (queuedChunks_ > 0) {
        return;
      }
      manager.setWriteCount(kForceResponse);
      piece = left;
    } else {
      piece = std::min<std::size_t>(left - chunk_, chunk_ * kChunksPerPiece);
    }
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(next_);
    const platform::ByteData bytes(from, from + static_cast<std::ptrdiff_t>(piece));
    const auto onWritten = [shared = shared_, link = link_.weak_from_this(),
                            manager = link_.manager().weak_from_this()](std::int64_t length) {
      const auto owner = manager.lock();
      // The manager starts its acknowledge count again only after a chunk sent with response.
      const bool withResponse = owner && length > 0 && owner->writeCount() == 0;
      {
        std::lock_guard lock(shared->mutex);
        shared->reports.push_back(
            {static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)), withResponse});
      }
      if (const auto l = link.lock()) {
        l->noteActivityFromAnyThread();
      }
    };
    if (!manager.writeData(bytes, link_.peripheral(), link_.transmitChannel(), onWritten)) {
      // Refused while the queue is full: the next tick tries again.
      return;
    }
    queuedChunks_ += (piece + chunk_ - 1) / chunk_;
    next_ += piece;
  }
}

}  // namespace klyapp
