/*
 * Generates size_ bytes from a linear congruential generator whose state carries over between
 * calls, so the sequence does not depend on buffer sizes.
 */
#include "tools/kly/stream/PatternSource.h"

#include <algorithm>

namespace kly::tool {

ByteSource::Read PatternSource::read(std::span<std::uint8_t> buffer) {
  const auto count =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size_ - made_));
  for (std::size_t i = 0; i < count; ++i) {
    state_ = state_ * 1664525u + 1013904223u;
    buffer[i] = static_cast<std::uint8_t>(state_ >> 24);
  }
  made_ += count;
  // The end is reported together with the last bytes.
  return {count, made_ == size_};
}

}  // namespace kly::tool
