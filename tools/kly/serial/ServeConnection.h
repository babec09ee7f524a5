#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"
#include "tools/kly/rfc2217/ComPortServer.h"
#include "tools/kly/serial/NoticeThrottle.h"
#include "tools/kly/stream/ByteSink.h"
#include "tools/kly/stream/ByteSource.h"

namespace kly {
struct ModemNotifyItem;
}

namespace kly::tool {

class ChipPort;
class PortEvents;

// One client of `kly serve`. What it sends goes through the RFC 2217 server: its data is the
// byte stream's source, its settings go to the chip. What the chip sends back is the stream's
// sink, written to the client from the main loop as fast as it takes it (so a slow client
// holds the stream), IAC doubled once it speaks Telnet. A client that leaves ends the source;
// what comes for it afterwards is dropped. Main loop only.
class ServeConnection final : public ByteSource, public ByteSink {
 public:
  // `ended` is called once the client has stopped sending (it has left, or is leaving). A
  // client that sends nothing for `idleLimit` (none: never) is told so and closed, freeing the
  // port for the next.
  ServeConnection(platform::FileDescriptor socket, std::string peer, ChipPort& chip,
                  PortEvents& events, std::function<void()> ended,
                  std::optional<platform::Duration> idleLimit = std::nullopt);
  ~ServeConnection() override;
  ServeConnection(const ServeConnection&) = delete;
  ServeConnection& operator=(const ServeConnection&) = delete;

  // The chip's 0x88 status packet: its modem lines go to the client (the last one known is given
  // at the start).
  void modemStatus(const ModemNotifyItem& status);

  // ByteSource
  Read read(std::span<std::uint8_t> buffer) override;
  int readyFd() const override { return socket_.get(); }
  std::string name() const override { return "client " + peer_; }

  // ByteSink
  void write(std::span<const std::uint8_t> bytes) override;
  std::size_t backlog() const override { return queued_; }
  std::size_t limit() const override { return kLimit; }
  void setWake(std::function<void()> wake) override { wake_ = std::move(wake); }
  void check() const override {}

 private:
  static constexpr std::size_t kLimit = std::size_t{64} * 1024;

  class Port;
  class Writer;
  struct Segment {
    platform::ByteData bytes;
    bool data;  // port data (dropped by a purge), or the protocol's own
  };

  // Queues what the server has for the client.
  void queueOutput(bool data);
  // Writes what the socket takes now; true when it took anything.
  bool writeSome();
  void dropQueuedData();
  void gone();
  // Closes the client when it has sent nothing for the idle limit; else looks again then.
  void checkIdle();
  void end();

  platform::FileDescriptor socket_;
  std::string peer_;
  ChipPort& chip_;
  PortEvents& events_;
  NoticeThrottle notices_;  // about what the client sends
  std::function<void()> onEnded_;
  std::unique_ptr<Port> port_;
  ComPortServer server_;
  std::unique_ptr<Writer> writer_;
  std::deque<Segment> queue_;
  std::size_t frontWritten_ = 0;
  std::size_t queued_ = 0;
  std::optional<platform::Duration> idleLimit_;
  platform::TimePoint lastHeard_{};
  bool suspended_ = false;
  bool ended_ = false;
  bool dead_ = false;
  std::function<void()> wake_;
  // The buffer of the read under way, which the server's data fills.
  std::span<std::uint8_t> target_;
  std::size_t targetUsed_ = 0;
  bool discardEarlier_ = false;
};

}  // namespace kly::tool
