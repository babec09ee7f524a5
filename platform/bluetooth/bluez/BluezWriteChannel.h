#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/bluetooth/CBCharacteristicWriteType.h"
#include "platform/bluetooth/bluez/BluezBus.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// The writes to one characteristic, leaving in the order they were made. Writes with response
// are WriteValue "request" calls, one at a time: while one is unanswered the daemon refuses any
// other write to the characteristic (InProgress), so the rest wait. Writes without response are
// WriteValue "command" calls, a few in flight; or, once the channel is acquired, packets on the
// socket of AcquireWrite, which locks WriteValue (NotPermitted "Write acquired"), so nothing
// leaves between the request for the socket and its arrival. The writer is not ready while the
// queue is full; a ready report follows once it drains. write() and canSend() are thread-safe;
// the rest runs on the loop.
class BluezWriteChannel final : public RunLoop::Source,
                                public std::enable_shared_from_this<BluezWriteChannel> {
 public:
  using Done = std::function<void(const std::optional<BluezError>&)>;
  // Makes one WriteValue call of that kind; `done` runs later, on the loop, with its outcome.
  using WriteCall =
      std::function<void(const ByteData& data, CBCharacteristicWriteType type, Done done)>;
  static constexpr std::size_t kQueueSlots = 4;

  // `written` gets the outcome of each write with response, in order.
  BluezWriteChannel(RunLoop& loop, WriteCall call, Done written, std::function<void()> ready);
  ~BluezWriteChannel() override;
  BluezWriteChannel(const BluezWriteChannel&) = delete;
  BluezWriteChannel& operator=(const BluezWriteChannel&) = delete;

  void write(ByteData data, CBCharacteristicWriteType type);
  bool canSend() const;

  // AcquireWrite is on its way: hold every write until setSocket answers.
  void awaitSocket();
  // The socket of AcquireWrite, or none when the daemon gave none (the writes go as calls).
  void setSocket(FileDescriptor socket);
  bool hasSocket() const { return static_cast<bool>(socket_); }

  bool dispatch() override;
  Wait wait() const override;

 private:
  struct Write {
    ByteData data;
    CBCharacteristicWriteType type;
  };

  void flush();
  // Takes the next write that may leave now, if any.
  std::optional<Write> next();
  // Sends a packet on the socket; false when it must wait (or the socket is gone).
  bool sendOnSocket(Write& write);
  void dropSocket();

  RunLoop& loop_;
  const WriteCall call_;
  const Done written_;
  const std::function<void()> ready_;
  mutable std::mutex mutex_;
  std::deque<Write> queue_;  // guarded by mutex_
  // Loop thread only:
  bool awaitingSocket_ = false;
  FileDescriptor socket_;
  bool blocked_ = false;  // the socket answered EAGAIN: waiting for POLLOUT
  bool requestInFlight_ = false;
  std::size_t commandsInFlight_ = 0;
};

}  // namespace platform
