#pragma once

#include <functional>

#include "platform/foundation/ByteData.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"

namespace fakebluez {

// Our end of the socket pair that AcquireWrite hands out. Every packet is read as soon as it
// arrives, as bluetoothd's sock_read does (src/gatt-client.c): the daemon queues it, so the
// socket itself pushes back only when the daemon is slow to read.
class WriteSocket final : public platform::RunLoop::Source {
 public:
  using Take = std::function<void(platform::ByteData)>;

  // `closed` runs once the writer has closed its end; nothing more is read after it.
  WriteSocket(platform::RunLoop& loop, platform::FileDescriptor ours, Take take,
              std::function<void()> closed);
  ~WriteSocket() override;
  WriteSocket(const WriteSocket&) = delete;
  WriteSocket& operator=(const WriteSocket&) = delete;

  bool dispatch() override;
  Wait wait() const override;

 private:
  // One packet, if one is waiting; closes on end of file or error.
  bool readOne();
  void close();

  platform::RunLoop& loop_;
  platform::FileDescriptor fd_;
  const Take take_;
  const std::function<void()> closed_;
};

}  // namespace fakebluez
