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
// - A stall (bytes waiting, nothing moving for longer than the link needs) is told through the
//   session's StreamEvents long before a deadline ends the stream, and so is its end.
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
  // (acknowledged, come back) as the settings ask. Throws ToolFailure with the counts. After a
  // lost link, once the session is connected again, run() goes on where the stream stopped
  // (for a stream without an echo check): the chunks the manager still held for the lost link
  // are reported first, those that never went out go again, then the rest; the counts go on.
  void run();
  // Thread-safe: the source has something to read now (for sources without a descriptor).
  void wake();
  StreamCounts counts() const { return counts_; }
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
  // How long nothing may move while bytes wait before the stream says it is stalled.
  platform::Duration stallAfter() const;
  void tellStall(platform::TimePoint at);
  void received(const platform::ByteData& value);
  void fail(ToolFailure failure);
  // The link is gone: what the manager holds of this stream is made ready for the next one.
  void linkLost();

  BridgeSession& session_;
  ByteSource& source_;
  Settings settings_;
  ByteSink* sink_ = nullptr;
  EchoCheck* echo_ = nullptr;
  std::function<void(const StreamCounts&)> progress_;
  std::shared_ptr<Shared> shared_;

  // Read from the source: from flightHead_ the chunks with the manager, not reported yet (their
  // sizes in inFlight_); from pendingHead_ what was not handed over yet.
  std::vector<std::uint8_t> pending_;
  std::size_t flightHead_ = 0;
  std::size_t pendingHead_ = 0;
  std::deque<std::uint64_t> inFlight_;
  std::size_t pendingBytes() const { return pending_.size() - pendingHead_; }
  bool sourceEnded_ = false;
  std::uint64_t chunkBytes_ = 0;
  std::size_t carried_ = 0;  // chunks of inFlight_ queued for a lost link
  bool rewind_ = false;      // some of them were cancelled: they go again once all are reported
  bool relinked_ = false;    // run() ended with a lost link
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
  std::optional<platform::TimePoint> sentAll_;       // every byte handed and reported
  std::optional<platform::TimePoint> waitingSince_;  // bytes to send, or with the manager
  bool stallTold_ = false;
  platform::TimePoint stallToldAt_{};
};

}  // namespace kly::tool
