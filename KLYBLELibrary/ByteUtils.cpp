/*
 * Converts between raw bytes and integers, floats and hex text, and checks packet sums. The
 * four-byte readers share fourBytesAt for the bounds and bigEndianInt32 for the assembly, and the
 * writers share bigEndianBytes; the little-endian forms reverse the order around these. Hex
 * conversion comes in two forms, one that returns a new container filled block by block and one
 * that writes into the caller's span.
 */
#include "KLYBLELibrary/ByteUtils.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "KLYBLELibrary/HexCodec.h"

namespace kly {

namespace {

// The four bytes at `offset`, or nothing when they are not all inside `bytes`.
std::optional<std::array<std::uint8_t, 4>> fourBytesAt(ByteUtils::Bytes bytes,
                                                       std::int64_t offset) {
  // The negative test comes first, because the cast would turn a negative offset into a huge one.
  if (offset < 0 || static_cast<std::uint64_t>(offset) + 4 > bytes.size())
    return std::nullopt;
  std::array<std::uint8_t, 4> four{};
  std::memcpy(four.data(), bytes.data() + offset, 4);
  return four;
}

std::int64_t bigEndianInt32(const std::array<std::uint8_t, 4>& b) {
  const std::uint32_t bits = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                             (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
  // The cast to 32 signed bits comes before the widening, so FF FF FF FE reads as -2 and not as
  // 4294967294.
  return static_cast<std::int32_t>(bits);
}

std::int64_t littleEndianInt32(const std::array<std::uint8_t, 4>& b) {
  return bigEndianInt32({b[3], b[2], b[1], b[0]});
}

std::array<std::uint8_t, 4> bigEndianBytes(std::int64_t value) {
  // Keeps the low 32 bits only: 4294967297 gives the same bytes as 1.
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

}  // namespace

bool ByteUtils::checkPacketSum(Bytes packet) {
  if (packet.size() < 5)
    return false;
  // Sums from the fourth byte up to the one before last, leaving out the first three and the sum
  // byte itself. For 1, 2, 3, 10, 20, 30 it adds 10 and 20 and matches the final 30.
  const int sum = completeSum(packet.subspan(3, packet.size() - 4));
  return sum == packet.back();
}

int ByteUtils::completeSum(Bytes bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes)
    sum += b;
  // Only the low byte counts: 200 and 100 add up to 300, which gives 44.
  return static_cast<int>(sum & 0xFF);
}

std::array<std::uint8_t, 2> ByteUtils::short2Byte(std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  return {static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

std::int16_t ByteUtils::byte2Short(Bytes bytes) {
  // Short input gives 0, which a caller cannot tell from a stored zero; the four-byte readers do
  // the same.
  if (bytes.size() < 2)
    return 0;
  return static_cast<std::int16_t>((bytes[0] << 8) | bytes[1]);
}

std::int64_t ByteUtils::byte2Int(Bytes bytes) {
  const auto four = fourBytesAt(bytes, 0);
  return four ? bigEndianInt32(*four) : 0;
}

std::array<std::uint8_t, 4> ByteUtils::int2Byte(std::int64_t value) {
  return bigEndianBytes(value);
}

std::array<std::uint8_t, 4> ByteUtils::intToBytesBig(std::int64_t value) {
  return bigEndianBytes(value);
}

std::array<std::uint8_t, 4> ByteUtils::intToBytesLittle(std::int64_t value) {
  const auto big = bigEndianBytes(value);
  return {big[3], big[2], big[1], big[0]};
}

std::int64_t ByteUtils::bytesToIntLittle(Bytes bytes, std::int32_t offset) {
  const auto four = fourBytesAt(bytes, offset);
  return four ? littleEndianInt32(*four) : 0;
}

std::int64_t ByteUtils::bytesToIntBig(Bytes bytes, std::int32_t offset) const {
  const auto four = fourBytesAt(bytes, offset);
  return four ? bigEndianInt32(*four) : 0;
}

std::array<std::uint8_t, 4> ByteUtils::float2Byte(float value) {
  // Passes on the float's bit pattern, not its value: 1.0f is 0x3F800000 and comes out as 00 00 80
  // 3F.
  return intToBytesLittle(std::bit_cast<std::uint32_t>(value));
}

std::string ByteUtils::convertDataToHexStr(Bytes data) {
  // Built from a small buffer that stays in the cache, so the result is written once instead of
  // being zero-filled first.
  constexpr std::size_t kBlock = 2048;
  // Written before it is read.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
  std::array<char, 2 * kBlock> buffer;
  std::string text;
  text.reserve(2 * data.size());
  const hex::Path path = hex::fastestPath();
  for (std::size_t at = 0; at < data.size(); at += kBlock) {
    const std::size_t count = std::min(kBlock, data.size() - at);
    hex::encode(path, data.data() + at, count, buffer.data());
    text.append(buffer.data(), 2 * count);
  }
  return text;
}

std::size_t ByteUtils::convertDataToHexStr(Bytes data, std::span<char> out) {
  // Halving the capacity avoids an overflow from doubling the data size. A result of 0 means
  // either too little room or empty data.
  if (out.size() / 2 < data.size())
    return 0;
  hex::encode(hex::fastestPath(), data.data(), data.size(), out.data());
  return 2 * data.size();
}

std::optional<platform::ByteData> ByteUtils::convertHexStrToData(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  constexpr std::size_t kBlock = 2048;
  // Written before it is read.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
  std::array<std::uint8_t, kBlock> buffer;
  platform::ByteData data;
  data.reserve((text.size() + 1) / 2);
  // An odd length makes the first digit a byte of its own, so "ABC" is read as "A" and "BC" and
  // the rest splits into whole pairs.
  if (text.size() % 2 != 0) {
    data.push_back(hex::decodeSingle(text.front()));
    text.remove_prefix(1);
  }
  const hex::Path path = hex::fastestPath();
  const std::size_t groups = text.size() / 2;
  for (std::size_t at = 0; at < groups; at += kBlock) {
    const std::size_t count = std::min(kBlock, groups - at);
    hex::decodeGroups(path, text.data() + 2 * at, count, buffer.data());
    data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return data;
}

std::size_t ByteUtils::convertHexStrToData(std::string_view text, std::span<std::uint8_t> out) {
  const std::size_t length = (text.size() + 1) / 2;
  // The size is checked before anything is written, so a span that is too small stays untouched.
  // Empty text also returns 0.
  if (out.size() < length)
    return 0;
  std::uint8_t* at = out.data();
  if (text.size() % 2 != 0) {
    *at++ = hex::decodeSingle(text.front());
    text.remove_prefix(1);
  }
  // With a leading single digit already stored, the remaining pairs fill exactly the other length
  // - 1 bytes.
  hex::decodeGroups(hex::fastestPath(), text.data(), text.size() / 2, at);
  return length;
}

}  // namespace kly
