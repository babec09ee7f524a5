/*
 * Runs the tool with nothing but --version and checks for exit status 0 and exactly one line of
 * output.
 */
#include <gtest/gtest.h>

#include "tests/tools/kly/KlyRun.h"

namespace kly::tool::testing {
namespace {

TEST(KlyVersion, PrintsTheProjectVersionWithoutNeedingASubcommand) {
  const KlyResult result = runKly({"--version"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, std::string("kly ") + KLY_VERSION + "\n");
}

}  // namespace
}  // namespace kly::tool::testing
