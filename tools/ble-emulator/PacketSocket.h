#pragma once

#include <deque>
#include <functional>

#include "platform/foundation/ByteData.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"

namespace bleemu {

// One connected Unix SOCK_SEQPACKET socket served from the run loop: a message at a time in,
// and messages out in order, waiting for room when the peer is slow to read.
class PacketSocket final : public platform::RunLoop::Source {
 public:
  struct Handlers {
    // One message, with the descriptor that came with it (SCM_RIGHTS), if any.
    std::function<void(const platform::ByteData&, platform::FileDescriptor)> packet;
    // The peer closed its end; not called after close().
    std::function<void()> closed;
    // Messages are read only while this holds (none: always).
    std::function<bool()> canRead;
  };

  PacketSocket(platform::RunLoop& loop, platform::FileDescriptor socket);
  ~PacketSocket() override;
  PacketSocket(const PacketSocket&) = delete;
  PacketSocket& operator=(const PacketSocket&) = delete;

  void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
  bool isOpen() const { return static_cast<bool>(fd_); }
  // Queued behind what has not left yet; dropped once the socket is closed.
  void send(const platform::ByteData& message);
  void close();
  // Reads no more, and closes once every queued message has left.
  void finish();

  bool dispatch() override;
  Wait wait() const override;

 private:
  bool flush();
  bool readOne();

  platform::RunLoop& loop_;
  platform::FileDescriptor fd_;
  Handlers handlers_;
  std::deque<platform::ByteData> out_;
  bool finishing_ = false;
};

}  // namespace bleemu
