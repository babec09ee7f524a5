#pragma once

#include <functional>

#include "tools/kly/ends/PseudoTerminal.h"
#include "tools/kly/stream/ByteSource.h"

namespace kly::tool {

// What a program writes on the pseudo-terminal, as the byte stream's source; each change of the
// program's settings met on the way is handed to `settingsChanged`, in order with the bytes.
class PtySource final : public ByteSource {
 public:
  PtySource(PseudoTerminal& pty, std::function<void()> settingsChanged);

  Read read(std::span<std::uint8_t> buffer) override;
  int readyFd() const override { return pty_.masterFd(); }
  std::string name() const override { return pty_.path(); }

 private:
  PseudoTerminal& pty_;
  std::function<void()> settingsChanged_;
};

}  // namespace kly::tool
