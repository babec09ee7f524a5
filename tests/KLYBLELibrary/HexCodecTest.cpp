#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/HexCodec.h"

namespace kly::hex {
namespace {

// Lengths around every vector width, and offsets that leave the data unaligned.
constexpr std::size_t kLengths[] = {0,  1,  2,  15, 16, 17,  31,  32,  33,  47,
                                    63, 64, 65, 95, 97, 255, 256, 257, 1000};
constexpr std::size_t kOffsets[] = {0, 1, 3, 7, 16, 31};

// Used only to label failure messages.
std::string name(Path path) {
  switch (path) {
    case Path::scalar:
      return "scalar";
    case Path::ssse3:
      return "ssse3";
    case Path::avx2:
      return "avx2";
  }
  return "?";
}

TEST(HexCodecTest, EveryPathEncodesEveryByteLikeTheScalarOne) {
  // Every byte value, at every position within a vector.
  std::vector<std::uint8_t> bytes(1100);
  // Since 7 is odd, each full run of 256 holds every byte value once; i / 256 shifts the later
  // runs so that they differ. 1100 bytes cover the largest offset plus length, 31 + 1000.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  for (const Path path : availablePaths()) {
    for (const std::size_t offset : kOffsets) {
      for (const std::size_t length : kLengths) {
        std::string expected(2 * length, '?');
        std::string text(2 * length + 2 * offset + 1, '?');
        encode(Path::scalar, bytes.data() + offset, length, expected.data());
        // The offset applies to input and output alike, so loads and stores are both unaligned.
        encode(path, bytes.data() + offset, length, text.data() + offset);
        ASSERT_EQ(text.substr(offset, 2 * length), expected)
            << name(path) << " length " << length << " offset " << offset;
        // Nothing written outside.
        ASSERT_EQ(text.back(), '?');
      }
    }
  }
  std::string all(512, '?');
  std::vector<std::uint8_t> every(256);
  for (int b = 0; b < 256; ++b)
    every[b] = static_cast<std::uint8_t>(b);
  // Fixed digits, as the comparison above would miss a mistake shared with the scalar path. Byte
  // 0x9f starts at character 318, and the digits are lower case.
  encode(fastestPath(), every.data(), every.size(), all.data());
  EXPECT_EQ(all.substr(0, 8), "00010203");
  EXPECT_EQ(all.substr(std::size_t{0x9f} * 2, 4), "9fa0");
  EXPECT_EQ(all.substr(504), "fcfdfeff");
}

TEST(HexCodecTest, EveryPathDecodesLikeTheScalarOne) {
  std::mt19937 random(3);
  auto check = [](const std::string& text, std::size_t offset, std::size_t groups,
                  const std::string& what) {
    std::vector<std::uint8_t> expected(groups);
    decodeGroups(Path::scalar, text.data() + offset, groups, expected.data());
    for (const Path path : availablePaths()) {
      std::vector<std::uint8_t> bytes(groups + 1, 0xEE);
      decodeGroups(path, text.data() + offset, groups, bytes.data());
      ASSERT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1), expected)
          << name(path) << ' ' << what;
      ASSERT_EQ(bytes.back(), 0xEE) << name(path) << ' ' << what;
    }
  };
  // Digits in both cases at every length and alignment.
  const std::string digits = "0123456789abcdefABCDEF";
  std::string text(2200, '0');
  for (auto& c : text)
    c = digits[random() % digits.size()];
  for (const std::size_t offset : kOffsets)
    for (const std::size_t groups : kLengths)
      check(text, offset, groups, "digits, " + std::to_string(groups) + " groups");
  // Every character value at every position of a 64-character block: whatever is not a hex
  // digit sends its block down the scanner's rules.
  for (int c = 0; c < 256; ++c) {
    for (std::size_t at = 0; at < 66; ++at) {
      std::string block = text.substr(0, 66);
      block[at] = static_cast<char>(c);
      check(block, 0, 33, "character " + std::to_string(c) + " at " + std::to_string(at));
    }
  }
  // Every group of two characters, side by side: each path reads blanks, digits and other
  // characters within a block as the scanner does.
  std::string pairs;
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      pairs.push_back(static_cast<char>(first));
      pairs.push_back(static_cast<char>(second));
    }
  }
  check(pairs, 0, pairs.size() / 2, "every pair");
  check(pairs, 1, pairs.size() / 2 - 1, "every pair, shifted by one");
}

TEST(HexCodecTest, CallerMemoryIsWrittenOnlyWhenTheResultFits) {
  const std::vector<std::uint8_t> bytes{0x0A, 0xFF, 0x00};
  std::string text(6, '?');
  // Three bytes need six characters. With room for five the call returns 0 and leaves the buffer
  // as it was.
  EXPECT_EQ(ByteUtils::convertDataToHexStr(bytes, text), 6u);
  EXPECT_EQ(text, "0aff00");
  std::string small(5, '?');
  EXPECT_EQ(ByteUtils::convertDataToHexStr(bytes, small), 0u);
  EXPECT_EQ(small, "?????");

  std::vector<std::uint8_t> out(3, 0xEE);
  EXPECT_EQ(ByteUtils::convertHexStrToData("A 1b", out), 2u);  // groups "A " and "1b"
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x0A, 0x1B, 0xEE}));
  // With an odd length the single digit comes first: "a" and "bc" give 0A BC. The third byte is
  // not touched.
  EXPECT_EQ(ByteUtils::convertHexStrToData("abc", out), 2u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x0A, 0xBC, 0xEE}));
  EXPECT_EQ(ByteUtils::convertHexStrToData("0102030405", std::span(out)), 0u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x0A, 0xBC, 0xEE}));
  // Empty input also returns 0, so the result alone does not tell it from output that did not fit.
  EXPECT_EQ(ByteUtils::convertHexStrToData("", out), 0u);
}

}  // namespace
}  // namespace kly::hex
