#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "KLYBLELibrary/KLYBLEEvent.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/Clock.h"
#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/cli/StreamCounts.h"

namespace kly::tool {

class BridgeSession;
class ByteSink;
class ByteSource;
class EchoCheck;

// The byte-stream engine under send, term and the serial-port commands: a source read a piece
// at a time feeds the manager's acknowledged write path, and the bytes that come back on FFF1
// go to a sink (or an echo check), on a connected BridgeSession.
//
// - Backpressure, without busy loops: at most a few chunks are queued in the manager (it refuses
//   a write past ten), the next piece waits for their write callbacks, for the chip to report its
//   send buffer no longer full, for the sink to take its backlog and for the echo check's
//   window. Every wait is on the main loop, woken by a report, with a deadline.
// - Two counts (StreamCounts): bytes handed to the link, as the write callbacks report them, and
//   bytes acknowledged by the chip: everything up to the last write with response it confirmed
//   without an error. Which chunk went with response the manager shows by its acknowledge count
//   starting again; its confirmations, and its timeouts, come as the manager's events.
// - Failures end run() with a ToolFailure carrying the counts: the link lost (7), a write the
//   chip confirmed with an error or the manager refusing every write (9), the manager giving up
//   on readiness or an acknowledgement, or nothing moving for the idle timeout (10), bytes that
//   came back different (12), a read error of the source (3) or the sink's (1), a signal.
//
// Settings and events (confirmed settings, modem status, link lost) go through the session's
// SerialControl and StreamEvents; a source may apply settings from inside read() (a terminal's
// termios change, an RFC 2217 request) with SerialControl::apply. For a session that does not
// end by itself (a pseudo-terminal, a socket), set acknowledgeAll to false and let the source
// report its end. Main loop only, except wake().
class ByteStream {
 public:
  struct Settings {
    // Fail when bytes are queued and no write callback comes for this long; also added to
    // every wait for the chip.
    platform::Duration idleTimeout = platform::seconds(90);
    // At the end of the source, wait until the chip has acknowledged every byte: the last
    // chunk goes as a write with response.
    bool acknowledgeAll = true;
    // After the end, keep the link while bytes still come back, for as long as the link takes
    // to return what the chip may still hold.
    bool lingerForEcho = false;
  };

  ByteStream(BridgeSession& session, ByteSource& source, Settings settings);
  ~ByteStream();
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Where the bytes from FFF1 go; none: they are only counted.
  void setSink(ByteSink* sink) { sink_ = sink; }
  // Compare what comes back with what was sent; the stream then waits for all of it.
  void setEchoCheck(EchoCheck* echo) { echo_ = echo; }
  // Called after each step, for a progress display.
  void setProgress(std::function<void(const StreamCounts&)> progress) {
    progress_ = std::move(progress);
  }

  // Runs the main loop until the source has ended and every byte of it is handed to the link
  // (acknowledged, come back) as the settings ask. Throws ToolFailure with the counts.
  void run();
  // Before run(): bytes to send ahead of the source, what an earlier stream left unsent().
  void sendFirst(std::vector<std::uint8_t> bytes) {
    pending_ = std::move(bytes);
    pendingHead_ = 0;
  }
  // Thread-safe: the source has something to read now (for sources without a descriptor).
  void wake();
  StreamCounts counts() const { return counts_; }
  // Bytes read from the source and not handed to the manager when run() ended: after a lost
  // link, what a reconnecting command still has to send.
  std::span<const std::uint8_t> unsent() const { return std::span(pending_).subspan(pendingHead_); }
  // Seconds from the start of run() to its end (or now).
  double seconds() const;

 private:
  struct Shared;
  class SourceWatch;

  bool wantsInput() const;
  // Reads what the source has now into `pending_`; true when it read anything or ended.
  bool readSource();
  void step();
  void takeReports();
  void takeManagerEvents();
  void managerEvent(const KLYBLEEvent& event);
  void handOver();
  bool finished() const;
  // The stream waits for bytes to come back before it can go on or end.
  bool waitingForEcho() const;
  platform::Duration untilNextDeadline() const;
  void checkDeadlines();
  void received(const platform::ByteData& value);
  void fail(ToolFailure failure);

  BridgeSession& session_;
  ByteSource& source_;
  Settings settings_;
  ByteSink* sink_ = nullptr;
  EchoCheck* echo_ = nullptr;
  std::function<void(const StreamCounts&)> progress_;
  std::shared_ptr<Shared> shared_;

  // Read from the source and not handed over yet: the bytes from pendingHead_ on.
  std::vector<std::uint8_t> pending_;
  std::size_t pendingHead_ = 0;
  std::size_t pendingBytes() const { return pending_.size() - pendingHead_; }
  bool sourceEnded_ = false;
  std::uint64_t chunkBytes_ = 0;
  std::uint64_t queuedChunks_ = 0;       // handed to the manager, not reported yet
  std::deque<std::uint64_t> ackPoints_;  // where each chunk sent with response ends
  // Confirmations of writes on FFF2 not matched to a chunk yet: the error text, or none.
  std::deque<std::optional<std::string>> confirmations_;
  bool cancelled_ = false;  // a write callback reported a chunk that did not go out
  StreamCounts counts_;
  std::optional<ToolFailure> failure_;

  platform::TimePoint start_{};
  std::optional<platform::TimePoint> end_;
  platform::TimePoint lastMove_{};     // last write callback, or the start
  platform::TimePoint lastArrival_{};  // last byte on FFF1, or the end of the sending
  std::optional<platform::TimePoint> refusedSince_;
  std::optional<platform::TimePoint> heldByChipSince_;
  std::optional<platform::TimePoint> sentAll_;  // every byte handed and reported
};

}  // namespace kly::tool
