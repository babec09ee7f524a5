#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tools/kly/gateway/RestartPolicy.h"

namespace kly::tool {
namespace {

using platform::seconds;

// Runs of the given lengths, one after another, and the wait the policy gives after each.
std::vector<std::optional<double>> waitsAfter(const RestartPolicy::Settings& settings,
                                              const std::vector<double>& runs) {
  RestartPolicy policy(settings);
  std::vector<std::optional<double>> waits;
  for (const double ran : runs) {
    const auto wait = policy.afterExit(seconds(ran));
    waits.push_back(wait ? std::optional(std::chrono::duration<double>(*wait).count())
                         : std::nullopt);
  }
  return waits;
}

TEST(RestartPolicy, DoublesToItsCeilingAndGivesUpAfterTooManyQuickFailures) {
  RestartPolicy::Settings settings;
  settings.firstDelay = seconds(1);
  settings.maxDelay = seconds(5);
  settings.attempts = 5;
  EXPECT_EQ(waitsAfter(settings, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1}),
            (std::vector<std::optional<double>>{1, 2, 4, 5, 5, std::nullopt}));
}

TEST(RestartPolicy, AStableRunStartsTheCountAgain) {
  RestartPolicy::Settings settings;
  settings.attempts = 2;
  settings.stableRun = seconds(60);
  // Two quick failures, then a run of a minute: the next failure is the first again.
  EXPECT_EQ(waitsAfter(settings, {1, 1, 60, 1, 1, 1}),
            (std::vector<std::optional<double>>{1, 2, 1, 2, std::nullopt, std::nullopt}));
  settings.attempts = 0;
  EXPECT_EQ(waitsAfter(settings, {100}), (std::vector<std::optional<double>>{std::nullopt}));
}

}  // namespace
}  // namespace kly::tool
