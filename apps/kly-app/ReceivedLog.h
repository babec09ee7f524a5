#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/foundation/ByteData.h"

namespace klyapp {

// What the chip sent, kept up to a fixed number of bytes (the oldest go first), and shown as
// text or as hex. The total received is counted whatever is kept.
class ReceivedLog {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{16} * 1024;

  explicit ReceivedLog(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  void append(const platform::ByteData& bytes);
  void clear();

  std::uint64_t total() const { return total_; }
  // Bytes received since the last clear, and their CRC-32 (as zlib and PNG compute it), so a
  // person can check a transfer that came back whole against the file that went.
  std::uint64_t sinceClear() const { return sinceClear_; }
  std::uint32_t crc32() const { return ~crc_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t capacity() const { return capacity_; }

  // The last `maxBytes` bytes kept: as text, control characters but line breaks and tabs
  // shown as "·"; as hex, two lower-case digits a byte, separated by blanks.
  std::string text(std::size_t maxBytes) const;
  std::string hex(std::size_t maxBytes) const;

 private:
  std::size_t capacity_;
  std::deque<std::uint8_t> bytes_;
  std::uint64_t total_ = 0;
  std::uint64_t sinceClear_ = 0;
  std::uint32_t crc_ = 0xffffffff;
};

}  // namespace klyapp
