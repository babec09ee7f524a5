#include "KLYBLELibrary/ByteUtils.h"

#include <bit>
#include <cstring>

namespace kly {

namespace {

// The four bytes at `offset`, or nothing when they are not all inside `bytes`.
std::optional<std::array<std::uint8_t, 4>> fourBytesAt(ByteUtils::Bytes bytes,
                                                       std::int64_t offset) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) + 4 > bytes.size())
    return std::nullopt;
  std::array<std::uint8_t, 4> four{};
  std::memcpy(four.data(), bytes.data() + offset, 4);
  return four;
}

std::int64_t bigEndianInt32(const std::array<std::uint8_t, 4>& b) {
  const std::uint32_t bits = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                             (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
  return static_cast<std::int32_t>(bits);
}

std::int64_t littleEndianInt32(const std::array<std::uint8_t, 4>& b) {
  return bigEndianInt32({b[3], b[2], b[1], b[0]});
}

std::array<std::uint8_t, 4> bigEndianBytes(std::int64_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

std::uint16_t loadPair(const unsigned char* characters) {
  std::uint16_t pair = 0;
  std::memcpy(&pair, characters, 2);
  return pair;
}

// Hex digit values, -1 for any other character.
constexpr std::array<std::int8_t, 256> kDigitValue = [] {
  std::array<std::int8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (c >= '0' && c <= '9') {
      table[c] = static_cast<std::int8_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      table[c] = static_cast<std::int8_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      table[c] = static_cast<std::int8_t>(c - 'A' + 10);
    } else {
      table[c] = -1;
    }
  }
  return table;
}();

constexpr bool isBlank(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The byte a group of one character gives: its digit, or 0.
constexpr std::uint8_t singleGroupValue(int c) {
  return kDigitValue[c] < 0 ? 0 : static_cast<std::uint8_t>(kDigitValue[c]);
}

// The byte a group of two characters gives, as a number scanner reads it: leading blanks
// skipped, then digits up to the first other character; 0 when no digit comes first.
constexpr std::uint8_t pairGroupValue(int first, int second) {
  if (isBlank(first))
    return singleGroupValue(second);
  if (kDigitValue[first] < 0)
    return 0;
  if (kDigitValue[second] < 0)
    return static_cast<std::uint8_t>(kDigitValue[first]);
  return static_cast<std::uint8_t>(kDigitValue[first] * 16 + kDigitValue[second]);
}

// Every group of two characters, indexed by the two characters loaded as one 16-bit value in
// the machine's byte order, so that decoding is one load and one look-up per byte.
const std::array<std::uint8_t, 65536>& pairTable() {
  static const auto table = [] {
    std::array<std::uint8_t, 65536> values{};
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const std::array<unsigned char, 2> group = {static_cast<unsigned char>(first),
                                                    static_cast<unsigned char>(second)};
        values[loadPair(group.data())] = pairGroupValue(first, second);
      }
    }
    return values;
  }();
  return table;
}

constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  constexpr char digits[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> pairs{};
  for (int b = 0; b < 256; ++b)
    pairs[b] = {digits[b >> 4], digits[b & 0x0F]};
  return pairs;
}();

}  // namespace

bool ByteUtils::checkPacketSum(Bytes packet) {
  if (packet.size() < 5)
    return false;
  const int sum = completeSum(packet.subspan(3, packet.size() - 4));
  return sum == packet.back();
}

int ByteUtils::completeSum(Bytes bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes)
    sum += b;
  return static_cast<int>(sum & 0xFF);
}

std::array<std::uint8_t, 2> ByteUtils::short2Byte(std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  return {static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

std::int16_t ByteUtils::byte2Short(Bytes bytes) {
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
  return intToBytesLittle(std::bit_cast<std::uint32_t>(value));
}

std::string ByteUtils::convertDataToHexStr(Bytes data) {
  std::string text(data.size() * 2, '\0');
  char* out = text.data();
  for (std::uint8_t b : data) {
    std::memcpy(out, kHexPairs[b].data(), 2);
    out += 2;
  }
  return text;
}

std::optional<platform::ByteData> ByteUtils::convertHexStrToData(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  const auto& pairs = pairTable();
  platform::ByteData data((text.size() + 1) / 2);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = in + text.size();
  std::uint8_t* out = data.data();
  if (text.size() % 2 != 0)
    *out++ = singleGroupValue(*in++);
  for (; in != end; in += 2)
    *out++ = pairs[loadPair(in)];
  return data;
}

}  // namespace kly
