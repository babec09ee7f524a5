#pragma once

#include <functional>
#include <string>

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"

namespace bleemu {

// A listening Unix SOCK_SEQPACKET socket at a path, served from the run loop: each connection
// it accepts goes to `accepted`. The path is removed again on destruction.
class Listener final : public platform::RunLoop::Source {
 public:
  using Accepted = std::function<void(platform::FileDescriptor)>;

  // Throws std::system_error when the socket cannot be made.
  Listener(platform::RunLoop& loop, std::string path, Accepted accepted);
  ~Listener() override;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool dispatch() override;
  Wait wait() const override;

 private:
  platform::RunLoop& loop_;
  const std::string path_;
  platform::FileDescriptor fd_;
  const Accepted accepted_;
};

}  // namespace bleemu
