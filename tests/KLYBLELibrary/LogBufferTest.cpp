#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "KLYBLELibrary/LogBuffer.h"

namespace kly {
namespace {

TEST(LogBufferTest, KeepsEveryLineWholeAcrossBlocks) {
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 3000; ++i) {
    expected.emplace_back(i % 97, static_cast<char>('a' + i % 26));  // empty ones too
  }
  expected.emplace_back(std::size_t{200} * 1024, 'x');  // larger than a block
  expected.emplace_back("after");
  LogBuffer log;
  for (const auto& line : expected) {
    log.append(line);
  }
  log.append("head:", "tail");
  expected.emplace_back("head:tail");
  EXPECT_EQ(log.lines(), expected);
  EXPECT_EQ(log.size(), expected.size());

  log.clear();
  EXPECT_TRUE(log.lines().empty());
  log.assign({"a", "", "b"});
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"a", "", "b"}));
}

std::vector<std::string> numbered(std::size_t from, std::size_t to) {
  std::vector<std::string> lines;
  for (std::size_t i = from; i < to; ++i) {
    // Lengths from empty to past a block, so lines fall on every kind of block boundary.
    lines.push_back(std::to_string(i) +
                    std::string(i % 5 == 0 ? std::size_t{70} * 1024 : i % 7, '.'));
  }
  return lines;
}

TEST(LogBufferTest, UnboundedUnlessCappedThenDropsTheOldestAndCountsThem) {
  LogBuffer log;
  for (const auto& line : numbered(0, 40)) {
    log.append(line);
  }
  EXPECT_EQ(log.size(), 40u);
  EXPECT_EQ(log.maxLines(), std::nullopt);
  EXPECT_EQ(log.droppedLines(), 0u);

  log.setMaxLines(25);
  EXPECT_EQ(log.lines(), numbered(15, 40));
  for (const auto& line : numbered(40, 100)) {
    log.append(line);
  }
  EXPECT_EQ(log.lines(), numbered(75, 100));
  EXPECT_EQ(log.droppedLines(), 75u);
  // Only what is held costs memory: 25 lines, a few of them past a block, not 100.
  EXPECT_LT(log.capacityBytes(), std::size_t{25} * 64 * 1024);

  log.setMaxLines(0);
  EXPECT_TRUE(log.lines().empty());
  log.append("gone at once");
  EXPECT_EQ(log.size(), 0u);
  log.setMaxLines(std::nullopt);
  log.append("kept");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"kept"});
  EXPECT_EQ(log.droppedLines(), 101u);
}

TEST(LogBufferTest, LinesSinceGivesOnlyWhatWasAddedAndSaysWhatWasMissed) {
  LogBuffer log;
  EXPECT_EQ(log.nextSequence(), 0u);
  for (const auto& line : numbered(0, 30)) {
    log.append(line);
  }
  struct Case {
    std::uint64_t since;
    std::size_t from;  // first line expected
  };
  // From the start, from the near end and from the far end of the held lines, and past them.
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{26, 26}, Case{30, 30}}) {
    const auto since = log.linesSince(c.since);
    EXPECT_EQ(since.lines, numbered(c.from, 30)) << c.since;
    EXPECT_EQ(since.next, 30u);
    EXPECT_EQ(since.missed, 0u);
  }

  // A reader that fell behind the cap hears how many lines it missed.
  log.setMaxLines(10);
  auto since = log.linesSince(12);
  EXPECT_EQ(since.lines, numbered(20, 30));
  EXPECT_EQ(since.missed, 8u);
  EXPECT_EQ(since.next, 30u);

  // Numbers go on after a clear; the cleared lines count as missed for a reader behind.
  log.clear();
  log.append("after clear");
  EXPECT_EQ(log.nextSequence(), 31u);
  since = log.linesSince(28);
  EXPECT_EQ(since.lines, std::vector<std::string>{"after clear"});
  EXPECT_EQ(since.missed, 2u);
  EXPECT_TRUE(log.linesSince(since.next).lines.empty());
}

TEST(LogBufferTest, AppendsFromSeveralThreadsWhileRead) {
  LogBuffer log;
  constexpr int kWriters = 3;
  std::vector<std::thread> writers;
  writers.reserve(kWriters);
  for (int t = 0; t < kWriters; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < 2000; ++i)
        log.append(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  for (int i = 0; i < 20; ++i) {
    for (const auto& line : log.lines())
      ASSERT_EQ(line[1], ':');
  }
  for (auto& w : writers)
    w.join();
  EXPECT_EQ(log.size(), 6000u);
}

}  // namespace
}  // namespace kly
