#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/FileDescriptor.h"
#include "tools/kly/stream/ByteSource.h"

namespace kly::tool {

// Compares what comes back on FFF1 from a chip whose UART loops the data back with what was
// sent, as it arrives. From a regular file it reads the file again, so nothing is copied; from
// any other source it keeps what was handed over until it has come back, at most `window` bytes
// (the byte stream holds its source while the window is full).
class EchoCheck {
 public:
  explicit EchoCheck(const ByteSource& source, std::size_t window = std::size_t{256} * 1024);

  // Bytes about to be handed to the link.
  void sent(std::span<const std::uint8_t> bytes);
  // Bytes that came back; false from the first byte that differs from what was sent.
  bool received(std::span<const std::uint8_t> bytes);
  // Bytes that may still be sent before the window is full.
  std::size_t room() const;

  std::uint64_t matched() const { return matched_; }
  // Where what came back first differs from what was sent (or went past its end).
  const std::optional<std::uint64_t>& firstDifference() const { return firstDifference_; }

 private:
  // The sent bytes at `matched_` on, read again from the file; fewer at its end.
  std::span<const std::uint8_t> reread(std::size_t count);

  std::string name_;
  platform::FileDescriptor file_;
  std::vector<std::uint8_t> buffer_;
  std::deque<std::uint8_t> window_;
  std::size_t windowLimit_;
  std::uint64_t sent_ = 0;
  std::uint64_t matched_ = 0;
  std::optional<std::uint64_t> firstDifference_;
};

}  // namespace kly::tool
