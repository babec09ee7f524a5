#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "apps/kly-app/BridgeLinkObserver.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/Clock.h"

namespace klyapp {

class BridgeLink;

// Sends one block of bytes (a line, a file) on the manager's acknowledged write path, a few
// chunks at a time, and keeps the two counts: the bytes handed to the link (as the write
// callbacks report them) and the bytes acknowledged by the chip (up to the last write with
// response it confirmed without an error). The last chunk goes alone and with response, so a
// finished transfer is acknowledged whole. Main thread only, but for the write callbacks.
class Transfer final : public BridgeLinkObserver, public std::enable_shared_from_this<Transfer> {
 public:
  struct Counts {
    std::uint64_t total = 0;
    std::uint64_t handed = 0;
    std::uint64_t acknowledged = 0;
  };
  // Told after every step that moved a count.
  using Progress = std::function<void(const Counts&)>;
  // Told once: no failure when the chip acknowledged every byte.
  using Finished = std::function<void(const Counts&, const std::optional<std::string>& failure)>;

  // Nothing moves for this long: the transfer fails. Longer than the manager's own waits (5000
  // polls of 15 ms), so that a chip that stops taking data ends with the manager's own text.
  static constexpr platform::Duration kStallLimit = platform::seconds(90);

  static std::shared_ptr<Transfer> start(BridgeLink& link, platform::ByteData bytes,
                                         Progress progress, Finished finished);
  ~Transfer() override;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Looks again at what the manager did; on the link's activity.
  void step();
  void linkManagerEvent(const kly::KLYBLEEvent& event) override;
  void linkActivity() override;
  void linkEnded(const std::string& message, bool byUser) override;
  // Ends the transfer with `reason`, for instance when the link is gone.
  void fail(const std::string& reason);
  bool isFinished() const { return finished_ == nullptr; }
  const Counts& counts() const { return counts_; }

 private:
  struct Report {
    std::uint64_t bytes;
    bool withResponse;
  };
  // What the write callbacks hand over from the manager's worker; outlives the transfer.
  struct Shared {
    std::mutex mutex;
    std::deque<Report> reports;
  };

  Transfer(BridgeLink& link, platform::ByteData bytes, Progress progress, Finished finished);
  void takeReports();
  void handOver();
  void finish(const std::optional<std::string>& failure);
  void scheduleTick();

  BridgeLink& link_;
  platform::ByteData bytes_;
  std::size_t next_ = 0;
  std::uint64_t chunk_ = 0;
  std::uint64_t queuedChunks_ = 0;
  Counts counts_;
  Progress progress_;
  Finished finished_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::deque<std::uint64_t> ackPoints_;
  std::deque<std::optional<std::string>> confirmations_;
  platform::TimePoint lastMove_;
};

}  // namespace klyapp
