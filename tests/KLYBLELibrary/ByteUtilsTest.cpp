/*
 * Pins down how ByteUtils turns numbers into bytes, bytes into numbers, and bytes into hex text
 * and back. The packers are held against bytes written out by hand, and the readers run over known
 * bytes, at shifted offsets and past the ends. Failed reads are part of the contract: a number
 * that does not fit in the bytes reads as 0, and a hex group without a leading digit reads as a
 * zero byte.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "KLYBLELibrary/ByteUtils.h"

namespace kly {
namespace {

using platform::ByteData;
using Four = std::array<std::uint8_t, 4>;

TEST(ByteUtils, PacksShortsBigEndian) {
  EXPECT_EQ(ByteUtils::short2Byte(-2), (std::array<std::uint8_t, 2>{0xFF, 0xFE}));
  EXPECT_EQ(ByteUtils::short2Byte(0x1234), (std::array<std::uint8_t, 2>{0x12, 0x34}));
  EXPECT_EQ(ByteUtils::byte2Short(ByteData{0xFF, 0xFE}), -2);
  // Two bytes are enough; the trailing 0x99 is ignored rather than rejected.
  EXPECT_EQ(ByteUtils::byte2Short(ByteData{0x7F, 0xFF, 0x99}), 32767);
}

TEST(ByteUtils, PacksIntsInBothByteOrders) {
  EXPECT_EQ(ByteUtils::byte2Int(ByteData{0x80, 0x00, 0x00, 0x00}), -2147483648LL);
  EXPECT_EQ(ByteUtils::byte2Int(ByteData{0x00, 0x01, 0xC2, 0x00}), 115200);
  // The value has 33 bits; the packer keeps the low 32, so the top one is lost and 1 remains.
  EXPECT_EQ(ByteUtils::int2Byte(0x1'0000'0001), (Four{0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(ByteUtils::intToBytesBig(-2), (Four{0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(ByteUtils::intToBytesLittle(115200), (Four{0x00, 0xC2, 0x01, 0x00}));
  // Floats are packed low byte first, unlike int2Byte: 1.0f has the bit pattern 0x3F800000 and
  // comes out as 00 00 80 3F.
  EXPECT_EQ(ByteUtils::float2Byte(1.0f), (Four{0x00, 0x00, 0x80, 0x3F}));
  EXPECT_EQ(ByteUtils::float2Byte(-2.5f), (Four{0x00, 0x00, 0x20, 0xC0}));
}

TEST(ByteUtils, ReadsIntsBackAtAnyOffset) {
  const ByteUtils utils;
  for (std::int32_t offset = 0; offset < 4; ++offset) {
    for (std::int64_t value : {std::int64_t{115200}, std::int64_t{-1}, std::int64_t{INT32_MIN}}) {
      // The number sits between 0xAA filler and a closing 0x55, so a read that starts one byte
      // early or late takes in a filler byte and gives another value.
      ByteData little(offset, 0xAA);
      ByteData big(offset, 0xAA);
      const Four l = ByteUtils::intToBytesLittle(value);
      const Four b = ByteUtils::intToBytesBig(value);
      little.insert(little.end(), l.begin(), l.end());
      big.insert(big.end(), b.begin(), b.end());
      little.push_back(0x55);
      big.push_back(0x55);
      EXPECT_EQ(ByteUtils::bytesToIntLittle(little, offset), value) << offset;
      EXPECT_EQ(utils.bytesToIntBig(big, offset), value) << offset;
    }
  }
}

TEST(ByteUtils, ReadsOutsideTheBytesGiveZero) {
  const ByteUtils utils;
  const ByteData three = {0x01, 0x02, 0x03};
  const ByteData eight = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ByteUtils::byte2Short(ByteData{0x01}), 0);
  EXPECT_EQ(ByteUtils::byte2Int(three), 0);
  // Offset 5 leaves three of the eight bytes, one short of an int; offset 4 below is the last that
  // fits.
  EXPECT_EQ(ByteUtils::bytesToIntLittle(eight, 5), 0);
  EXPECT_EQ(ByteUtils::bytesToIntLittle(eight, -1), 0);
  // Adding 4 to this offset would overflow 32 bits, so the range check has to hold without that
  // sum wrapping round.
  EXPECT_EQ(ByteUtils::bytesToIntLittle(eight, std::numeric_limits<std::int32_t>::max()), 0);
  EXPECT_EQ(utils.bytesToIntBig(eight, 5), 0);
  EXPECT_EQ(utils.bytesToIntBig(eight, std::numeric_limits<std::int32_t>::min()), 0);
  EXPECT_EQ(utils.bytesToIntBig(eight, 4), 0x05060708);
}

TEST(ByteUtils, WritesLowerCaseHexWithoutSeparators) {
  EXPECT_EQ(ByteUtils::convertDataToHexStr(ByteData{0x0A, 0xFF, 0x00}), "0aff00");
  EXPECT_EQ(ByteUtils::convertDataToHexStr({}), "");
  ByteData every(256);
  for (int i = 0; i < 256; ++i)
    every[i] = static_cast<std::uint8_t>(i);
  const std::string text = ByteUtils::convertDataToHexStr(every);
  ASSERT_EQ(text.size(), 512u);
  EXPECT_EQ(text.substr(0, 8), "00010203");
  EXPECT_EQ(text.substr(504), "fcfdfeff");
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ByteUtils::convertHexStrToData(text), every);
}

TEST(ByteUtils, ReadsHexInGroupsOfTwo) {
  struct Case {
    std::string text;
    ByteData bytes;
  };
  // Groups are counted from the end, so an odd length leaves one character in front: "ABC" is read
  // as "A" and "BC". A bad group gives a zero or its leading digit and does not stop the groups
  // after it, as "0x1F" shows with 0x00, 0x1F. The last literal is split because a hex escape
  // would otherwise swallow the "ff".
  const Case cases[] = {
      {"0A1b", {0x0A, 0x1B}},
      {"ABC", {0x0A, 0xBC}},          // odd length: the first group is one character
      {"0A 1B", {0x00, 0x0A, 0x1B}},  // groups "0", "A ", "1B"
      {" A", {0x0A}},                 // blanks before the digits are skipped
      {"\tf\n1", {0x0F, 0x01}},
      {"1z", {0x01}},  // reading stops at the first other character
      {"zz", {0x00}},  // no digit at the start of the group
      {"z1", {0x00}},
      {"  ", {0x00}},
      {"0x1F", {0x00, 0x1F}},
      {"-1", {0x00}},
      {"g", {0x00}},
      {"\xC3\xA9"
       "ff",
       {0x00, 0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteUtils::convertHexStrToData(c.text), c.bytes) << '"' << c.text << '"';
  }
  EXPECT_EQ(ByteUtils::convertHexStrToData(""), std::nullopt);
}

}  // namespace
}  // namespace kly
