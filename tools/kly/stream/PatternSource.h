#pragma once

#include <cstdint>

#include "tools/kly/stream/ByteSource.h"

namespace kly::tool {

// `size` bytes that are not a short repeating pattern (so a lost or repeated chunk shows),
// made as they are read.
class PatternSource final : public ByteSource {
 public:
  explicit PatternSource(std::uint64_t size) : size_(size) {}

  Read read(std::span<std::uint8_t> buffer) override;
  std::string name() const override { return "the demo data"; }
  std::optional<std::uint64_t> size() const override { return size_; }

 private:
  std::uint64_t size_;
  std::uint64_t made_ = 0;
  std::uint32_t state_ = 0x726u;
};

}  // namespace kly::tool
