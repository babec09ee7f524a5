#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/ByteData.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// The writes without response to one characteristic. Packets wait in a short queue of our own
// and leave through the socket from AcquireWrite, or, while there is none, as WriteValue
// "command" calls. The writer is not ready while the queue is full; it fills when the socket
// answers EAGAIN (or too many commands are in flight) and a ready report follows once the queue
// drains. write() and canSend() are thread-safe; the rest runs on the loop.
class BluezWriteChannel final : public RunLoop::Source,
                                public std::enable_shared_from_this<BluezWriteChannel> {
 public:
  using CommandWrite = std::function<void(const ByteData& data, std::function<void()> done)>;
  static constexpr std::size_t kQueueSlots = 4;

  BluezWriteChannel(RunLoop& loop, CommandWrite commandWrite, std::function<void()> ready);
  ~BluezWriteChannel() override;
  BluezWriteChannel(const BluezWriteChannel&) = delete;
  BluezWriteChannel& operator=(const BluezWriteChannel&) = delete;

  void write(ByteData data);
  bool canSend() const;
  // Loop thread. Runs `then` on the loop once every packet written so far has left, so that a
  // request made next cannot overtake them (the daemon keeps no order between the two paths).
  void afterWritten(std::function<void()> then);

  // Takes the socket of AcquireWrite; the packets still queued leave through it.
  void setSocket(FileDescriptor socket);
  bool hasSocket() const { return static_cast<bool>(socket_); }

  bool dispatch() override;
  Wait wait() const override;

 private:
  void flush();
  // One packet has left; reports readiness when the queue was full.
  void sent();
  void releaseWaiters();
  void dropSocket();

  RunLoop& loop_;
  const CommandWrite commandWrite_;
  const std::function<void()> ready_;
  mutable std::mutex mutex_;
  std::deque<ByteData> queue_;  // guarded by mutex_
  std::uint64_t written_ = 0;   // packets ever queued, guarded by mutex_
  std::uint64_t sent_ = 0;      // packets that have left, loop thread only
  std::deque<std::pair<std::uint64_t, std::function<void()>>> waiters_;  // loop thread only
  FileDescriptor socket_;
  bool blocked_ = false;  // the socket answered EAGAIN: waiting for POLLOUT
  std::size_t commandsInFlight_ = 0;
};

}  // namespace platform
