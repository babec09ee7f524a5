/*
 * Drives NoticeThrottle with a hand-moved clock and a sink that collects lines, so ten seconds of
 * flood pass without waiting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/kly/serial/NoticeThrottle.h"

namespace kly::tool {
namespace {

using ::testing::ElementsAre;

// A million malformed commands in ten seconds make two lines, and the count of the rest.
TEST(NoticeThrottle, AFloodBecomesALineEveryIntervalAndACount) {
  std::vector<std::string> lines;
  platform::TimePoint now{};
  {
    // Both lambdas hold references, so `lines` and `now` must outlive the throttle; its
    // destruction at the scope's end writes the closing count.
    NoticeThrottle throttle([&](const std::string& line) { lines.push_back(line); },
                            [&] { return now; });
    for (int i = 0; i < 1'000'000; ++i) {
      now += platform::Duration(std::chrono::microseconds(10));
      // The two alternating texts share one count, or "bad 1" would get its own line.
      throttle.notice("bad " + std::to_string(i % 2));
    }
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "bad 0");
  EXPECT_THAT(lines[1], ::testing::StartsWith("bad "));
  // Notice 0 goes out, 1 to 499999 are held, 500000 carries their count; 499999 remain for the
  // end.
  EXPECT_THAT(lines[1], ::testing::HasSubstr("(and 499999 more notices like it since the last"));
  EXPECT_EQ(lines[2], "499999 more notices about this client's input were left out");
}

TEST(NoticeThrottle, RareNoticesAllGoAsTheyCome) {
  std::vector<std::string> lines;
  platform::TimePoint now{};
  {
    NoticeThrottle throttle([&](const std::string& line) { lines.push_back(line); },
                            [&] { return now; });
    for (const char* text : {"one", "two", "three"}) {
      throttle.notice(text);
      // A gap of exactly one interval is enough.
      now += NoticeThrottle::interval;
    }
  }
  // Nothing was held back, so no closing count follows.
  EXPECT_THAT(lines, ElementsAre("one", "two", "three"));
}

}  // namespace
}  // namespace kly::tool
