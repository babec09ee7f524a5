#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kly::tool::testing {

// Tests driven by pyserial (Debian's python3-serial, which the setup script installs). Without it
// they fail in CI (the CI variable is set) and skip elsewhere, saying why.
class PyserialTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // An interpreter that imports pyserial.
  std::string python;
};

}  // namespace kly::tool::testing
