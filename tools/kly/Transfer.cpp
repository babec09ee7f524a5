/*
 * Feeds a block of bytes to the manager in pieces and waits on the main loop while the write
 * callbacks count the chunks written. The callbacks add to shared atomic counters, which run()
 * compares with its own count to decide when to hand over the next piece, when the transfer stands
 * still and when it is done. Timeouts inside the manager are noticed by reading its log. A failure
 * during the loop leaves run() with the byte count added to its message.
 */
#include "tools/kly/Transfer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "tools/kly/BridgeSession.h"
#include "tools/kly/ExitStatus.h"
#include "tools/kly/ProgressBar.h"

namespace kly::tool {

namespace {

using Clock = std::chrono::steady_clock;

// Chunks per piece handed to the manager, and how many may still be queued when the next
// piece goes in: together they stay below the manager's limit of ten.
constexpr std::uint64_t chunksPerPiece = 6;
// Fewer than 3 waiting means at most 2, and 2 + 6 = 8 stays below ten.
constexpr std::uint64_t refillBelow = 3;
constexpr auto refusedDeadline = std::chrono::seconds(2);
constexpr auto pollInterval = platform::seconds(0.02);
constexpr auto logCheckInterval = std::chrono::milliseconds(200);

// Written by the write callbacks on the manager's worker; outlives a failed transfer.
struct Callbacks {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> chunks{0};
};

}  // namespace

// Keeps a view of `data`, so the caller's bytes must live until run() returns.
Transfer::Transfer(BridgeSession& session, std::span<const std::uint8_t> data)
    : session_(session), data_(data) {}

void Transfer::checkManagerLog() {
  // Reads on from `logSeen_`, so that lines already looked at are not searched again.
  const auto lines = session_.logLines(logSeen_);
  logSeen_ += lines.size();
  for (const auto& line : lines) {
    if (line.find("等待缓存超时") != std::string::npos) {
      throw ToolFailure(ExitStatus::transferTimeout,
                        "等待缓存超时 (the chip's buffer never became writable)");
    }
    if (line.find("等待应答超时") != std::string::npos) {
      throw ToolFailure(ExitStatus::transferTimeout, "等待应答超时 (the chip never acknowledged)");
    }
  }
}

TransferResult Transfer::run(ProgressBar* progress, platform::Duration idleTimeout) {
  auto& manager = session_.manager();
  const auto chunkSize = static_cast<std::uint64_t>(manager.acknowledgedChunkLength());
  if (chunkSize == 0) {
    throw ToolFailure(ExitStatus::notABridge, "no write limit known (FFF2 not set up)");
  }
  const auto callbacks = std::make_shared<Callbacks>();
  const auto onWritten = [callbacks](std::int64_t length) {
    callbacks->bytes += static_cast<std::uint64_t>(length);
    ++callbacks->chunks;
    // The empty task wakes the main loop, so that waitFor() can look at the new count before the
    // poll interval ends.
    platform::RunLoop::main().post([] {});
  };

  TransferResult result;
  result.total = data_.size();
  // Lines already logged are skipped, so an old timeout does not fail this transfer.
  logSeen_ = session_.logLines().size();
  std::uint64_t chunksQueued = 0;
  const auto start = Clock::now();
  auto lastMove = start;
  auto lastLogCheck = start;
  std::uint64_t lastConfirmed = 0;
  // When the manager began refusing the next piece; max while it takes them.
  auto refusedSince = Clock::time_point::max();

  const auto finished = [&] {
    // Empty data is finished on the first pass, without a write.
    return result.handedOver == result.total && callbacks->chunks == chunksQueued;
  };
  try {
    while (true) {
      const auto now = Clock::now();
      result.confirmed = callbacks->bytes;
      if (progress) {
        progress->update(result.confirmed);
      }
      // Being finished forces a check before the interval is over, so a timeout logged near the
      // end is looked for too.
      if (now - lastLogCheck >= logCheckInterval || finished()) {
        lastLogCheck = now;
        checkManagerLog();
      }
      if (finished()) {
        break;
      }
      // A new byte count restarts the idle time; handing over a piece does not.
      if (result.confirmed != lastConfirmed) {
        lastConfirmed = result.confirmed;
        lastMove = now;
      } else if (now - lastMove > idleTimeout) {
        throw ToolFailure(ExitStatus::transferTimeout, "the transfer stopped moving");
      }
      // While the chip reports its serial send buffer full, the next piece waits.
      if (result.handedOver < result.total && chunksQueued - callbacks->chunks < refillBelow &&
          !manager.sendCallBack()) {
        const auto piece = std::min(chunkSize * chunksPerPiece, result.total - result.handedOver);
        const auto part = data_.subspan(result.handedOver, piece);
        const platform::ByteData bytes(part.begin(), part.end());
        if (manager.writeData(bytes, session_.peripheral(), session_.transmitChannel(),
                              onWritten)) {
          result.handedOver += piece;
          // Rounded up, since a short last chunk counts too: 1000 bytes in chunks of 180 are 6
          // chunks.
          chunksQueued += (piece + chunkSize - 1) / chunkSize;
          refusedSince = Clock::time_point::max();
          continue;
        }
        // Keeps the time of the first refusal in a row, which an accepted piece resets to max.
        refusedSince = std::min(refusedSince, now);
        if (now - refusedSince > refusedDeadline) {
          throw ToolFailure(ExitStatus::writeRefused, "the manager refused the write");
        }
      }
      const auto chunksBefore = callbacks->chunks.load();
      // The time limit is needed because a full send buffer or a refusal can clear without a
      // callback.
      session_.waitFor([&] { return callbacks->chunks != chunksBefore; }, pollInterval);
    }
  } catch (const ToolFailure& failure) {
    if (progress) {
      progress->finish();
    }
    throw ToolFailure(failure.status(), std::string(failure.what()) + "; " +
                                            std::to_string(callbacks->bytes) + " of " +
                                            std::to_string(result.total) +
                                            " bytes reported by the write callbacks");
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (progress) {
    progress->update(result.confirmed);
    progress->finish();
  }
  return result;
}

}  // namespace kly::tool
