/*
 * Checks that an error's message is kept in its userInfo, where message() and describe() find it,
 * and that a default error has none.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NSError.h"

namespace platform {
namespace {

TEST(NSError, KeepsItsMessageUnderTheUnderlyingKey) {
  const NSError error = NSError::make("FFF3", 1, "text");
  EXPECT_EQ(error.userInfo.at(NSUnderlyingErrorKey), "text");
  EXPECT_EQ(error.message(), "text");
  EXPECT_EQ(describe(error), "FFF3 (1): text");
  EXPECT_EQ(NSError{}.message(), "");
}

}  // namespace
}  // namespace platform
