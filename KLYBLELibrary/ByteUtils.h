#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "KLYBLELibrary/Export.h"
#include "platform/foundation/ByteData.h"

namespace kly {

// Byte-level conversions around the serial link: packet checksums, fixed-width integer and
// float packing in an explicit byte order, and hex text.
//
// Readers take any length: a read that would reach outside the bytes (too short, or a negative
// offset) gives 0 and touches nothing beyond them. Absent data is passed as empty bytes, absent
// text as empty text.
class KLYBLELIBRARY_EXPORT ByteUtils {
 public:
  using Bytes = std::span<const std::uint8_t>;

  // True when the packet's last byte is the sum of the bytes from offset 3 up to it; a packet
  // shorter than 5 bytes is never right.
  static bool checkPacketSum(Bytes packet);
  // Sum of all bytes modulo 256.
  static int completeSum(Bytes bytes);

  // Big-endian 16-bit.
  static std::array<std::uint8_t, 2> short2Byte(std::int16_t value);
  static std::int16_t byte2Short(Bytes bytes);

  // 32-bit integers: the low 32 bits are packed; reads are sign-extended to 64 bits.
  static std::int64_t byte2Int(Bytes bytes);
  static std::array<std::uint8_t, 4> int2Byte(std::int64_t value);
  static std::array<std::uint8_t, 4> intToBytesBig(std::int64_t value);
  static std::array<std::uint8_t, 4> intToBytesLittle(std::int64_t value);
  static std::int64_t bytesToIntLittle(Bytes bytes, std::int32_t offset);
  std::int64_t bytesToIntBig(Bytes bytes, std::int32_t offset) const;

  // IEEE 754 single precision, little-endian.
  static std::array<std::uint8_t, 4> float2Byte(float value);

  // Two lower-case hex digits per byte, no separators.
  static std::string convertDataToHexStr(Bytes data);
  // The same into `out`; returns the characters written, 2 per byte, or 0 without writing
  // anything when they do not fit.
  static std::size_t convertDataToHexStr(Bytes data, std::span<char> out);
  // Reads the text in groups of two characters (the first group is one character when the
  // length is odd). Each group gives one byte: blanks before its digits are skipped and it is
  // read up to its first character that is not a hex digit; a group that starts with no digit
  // gives 0. Empty text gives nothing.
  static std::optional<platform::ByteData> convertHexStrToData(std::string_view text);
  // The same into `out`; returns the bytes written, one per group, or 0 without writing anything
  // when they do not fit.
  static std::size_t convertHexStrToData(std::string_view text, std::span<std::uint8_t> out);
};

}  // namespace kly
