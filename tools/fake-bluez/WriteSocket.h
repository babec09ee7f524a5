#pragma once

#include <functional>

#include "platform/foundation/ByteData.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"

namespace fakebluez {

// Our end of the socket pair that AcquireWrite hands out. A packet is read only while the link
// can take it, so a busy link fills the socket and the writer sees EAGAIN, as with bluetoothd.
class WriteSocket final : public platform::RunLoop::Source {
 public:
  using Take = std::function<void(platform::ByteData)>;

  WriteSocket(platform::RunLoop& loop, platform::FileDescriptor ours, std::function<bool()> canTake,
              Take take, std::function<void()> closed);
  ~WriteSocket() override;
  WriteSocket(const WriteSocket&) = delete;
  WriteSocket& operator=(const WriteSocket&) = delete;

  // Takes every packet waiting, ready or not: what was written before a request goes first.
  void drain();
  bool isOpen() const { return static_cast<bool>(fd_); }

  bool dispatch() override;
  Wait wait() const override;

 private:
  // One packet, if one is waiting; closes on end of file or error.
  bool readOne();
  void close();

  platform::RunLoop& loop_;
  platform::FileDescriptor fd_;
  const std::function<bool()> canTake_;
  const Take take_;
  const std::function<void()> closed_;
};

}  // namespace fakebluez
