/*
 * Turns numbers into little-endian packet bytes and back, whatever the byte order of the host. The
 * writer's appending methods return the writer, so a packet is one chain of calls in field order.
 * The reader moves its position on after a field it could give and leaves it alone when too few
 * bytes are left.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "platform/foundation/ByteData.h"

namespace bleemu {

// Builds a packet of the Bluetooth protocols: every multi-byte field little-endian.
class PacketWriter {
 public:
  PacketWriter& u8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  PacketWriter& u16(std::uint16_t value) {
    // Low byte first: 0x0102 is appended as 02 01.
    return u8(static_cast<std::uint8_t>(value)).u8(static_cast<std::uint8_t>(value >> 8));
  }
  PacketWriter& u32(std::uint32_t value) {
    return u16(static_cast<std::uint16_t>(value)).u16(static_cast<std::uint16_t>(value >> 16));
  }
  PacketWriter& bytes(const platform::ByteData& data) {
    std::copy(data.begin(), data.end(), std::back_inserter(bytes_));
    return *this;
  }
  // `count` bytes of `data`, the rest filled with zeros.
  PacketWriter& padded(const platform::ByteData& data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      bytes_.push_back(i < data.size() ? data[i] : 0);
    }
    return *this;
  }
  std::size_t size() const { return bytes_.size(); }
  const platform::ByteData& data() const { return bytes_; }

 private:
  platform::ByteData bytes_;
};

// Reads the fields of a received packet in order; a read past the end gives nothing.
class PacketReader {
 public:
  // Keeps a reference, so `data` must outlive the reader; `from` may be at most its size, as
  // left() subtracts unsigned numbers.
  explicit PacketReader(const platform::ByteData& data, std::size_t from = 0)
      : data_(data), at_(from) {}

  std::optional<std::uint8_t> u8() {
    if (left() < 1) {
      return std::nullopt;
    }
    return data_[at_++];
  }
  std::optional<std::uint16_t> u16() {
    if (left() < 2) {
      return std::nullopt;
    }
    // Bytes 02 01 give 0x02 | 0x01 << 8 = 0x0102.
    const auto value = static_cast<std::uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
    at_ += 2;
    return value;
  }
  std::optional<platform::ByteData> bytes(std::size_t count) {
    if (left() < count) {
      return std::nullopt;
    }
    platform::ByteData part(data_.begin() + static_cast<std::ptrdiff_t>(at_),
                            data_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
    at_ += count;
    return part;
  }
  // Asking for exactly left() bytes passes the check, so there is a value to dereference, an empty
  // one at the end.
  platform::ByteData rest() { return *bytes(left()); }
  std::size_t left() const { return data_.size() - at_; }

 private:
  const platform::ByteData& data_;
  std::size_t at_;
};

}  // namespace bleemu
