/*
 * Checks that a network error shows one fixed text whatever its message, that an API error shows
 * its message plus a space but not its code, and that what() agrees with the description.
 */
#include <gtest/gtest.h>

#include "DajoBase/DajoError.h"

namespace dajo {
namespace {

TEST(DajoErrorTest, DescriptionsIgnoreWhatTheCaseDoesNotShow) {
  struct Case {
    DajoError error;
    std::string description;
  };
  const Case cases[] = {
      {DajoError::networkError("timeout"), "网络似乎断开啦"},
      {DajoError::networkError(""), "网络似乎断开啦"},
      {DajoError::apiError(500, "abc"), "abc "},
      {DajoError::apiError(-1, "abc"), "abc "},
      {DajoError::apiError(7, ""), " "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.errorDescription(), c.description);
    EXPECT_EQ(c.error.what(), c.description);
    EXPECT_FALSE(c.error.failureReason());
    EXPECT_FALSE(c.error.recoverySuggestion());
    EXPECT_FALSE(c.error.helpAnchor());
  }
}

TEST(DajoErrorTest, ThrownAndCaughtKeepsItsPayload) {
  try {
    throw DajoError::apiError(401, "登录失效");
  } catch (const std::exception& e) {
    // Catching by reference keeps the whole object, so the cast can find the derived type; a catch
    // by value would slice the code and message away.
    const auto* error = dynamic_cast<const DajoError*>(&e);
    ASSERT_NE(error, nullptr);
    const auto& api = std::get<DajoError::ApiError>(error->value());
    EXPECT_EQ(api.code, 401);
    EXPECT_EQ(api.msg, "登录失效");
  }
}

}  // namespace
}  // namespace dajo
