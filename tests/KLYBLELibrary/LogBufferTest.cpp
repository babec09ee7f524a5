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
