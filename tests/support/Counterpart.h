#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testing_support {

// For a test that needs software we did not write (a D-Bus daemon, a keyring, pyserial,
// bluetoothctl): where it is missing the test is skipped, so the suite still runs on a bare
// machine; under CI, whose setup installs every one of them, it fails instead, so that a
// counterpart gone missing cannot quietly turn its tests off. Call it as `return
// missingCounterpart(why);` from SetUp or the test body.
inline void missingCounterpart(const std::string& why) {
  if (std::getenv("CI") != nullptr) {
    FAIL() << why << " (required under CI)";
  }
  GTEST_SKIP() << why;
}

}  // namespace testing_support
