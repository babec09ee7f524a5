/*
 * Feeds byte strings to a ReceivedLog and checks the text and hex it still shows, along with the
 * counts and checksum that cover bytes it has already dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "apps/kly-app/ReceivedLog.h"

namespace klyapp {
namespace {

platform::ByteData bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(ReceivedLog, KeepsTheNewestBytesUpToItsCapacityAndCountsAll) {
  ReceivedLog log(8);
  log.append(bytes("hello "));
  log.append(bytes("bridge"));
  // Twelve bytes into room for eight push out the oldest four, "hell".
  EXPECT_EQ(log.text(100), "o bridge");
  EXPECT_EQ(log.total(), 12u);
  log.append(bytes("0123456789"));  // more than it holds at once
  EXPECT_EQ(log.text(100), "23456789");
  EXPECT_EQ(log.text(3), "789");
  log.clear();
  EXPECT_EQ(log.text(100), "");
  // Clearing empties what is shown but not the total: 6 + 6 + 10 = 22.
  EXPECT_EQ(log.total(), 22u);
}

TEST(ReceivedLog, ChecksWhatCameSinceTheLastClear) {
  ReceivedLog log(4);
  log.append(bytes("1234"));
  log.append(bytes("56789"));  // more than it keeps: the check covers every byte
  EXPECT_EQ(log.sinceClear(), 9u);
  // The digits 1 to 9 are the usual check input for CRC-32, so this value is known independently
  // of the log.
  EXPECT_EQ(log.crc32(), 0xcbf43926U);
  log.clear();
  EXPECT_EQ(log.sinceClear(), 0u);
  EXPECT_EQ(log.crc32(), 0U);
}

TEST(ReceivedLog, ShowsTextAndHex) {
  struct Case {
    std::string in;
    std::string text;
    std::string hex;
  };
  const Case cases[] = {
      {"Hello\n", "Hello\n", "48 65 6c 6c 6f 0a"},
      {"a\x01\x7f", "a··", "61 01 7f"},
      {"\xe4\xbd\xa0", "\xe4\xbd\xa0", "e4 bd a0"},  // UTF-8 as it is
      {"\xe4\xbd", "··", "e4 bd"},                   // a sequence cut short
      {"\xff", "·", "ff"},
  };
  for (const auto& c : cases) {
    ReceivedLog log;
    log.append(bytes(c.in));
    EXPECT_EQ(log.text(100), c.text) << c.hex;
    EXPECT_EQ(log.hex(100), c.hex);
  }
}

}  // namespace
}  // namespace klyapp
