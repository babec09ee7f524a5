#include "tests/support/Pyserial.h"

#include <cstdlib>

#include "tests/support/ChildProcess.h"
#include "tests/support/Counterpart.h"

namespace kly::tool::testing {

namespace {

// The system's interpreter first: python3-serial installs for it, and another python3 may come
// first on PATH.
std::string findPython() {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    try {
      if (testing_support::runToEnd({candidate, "-c", "import serial.rfc2217"}).status == 0) {
        return candidate;
      }
    } catch (const std::exception&) {
      // not installed: try the next
    }
  }
  return "";
}

}  // namespace

void PyserialTest::SetUp() {
  static const std::string found = findPython();
  python = found;
  if (python.empty()) {
    const char* why = "pyserial is not installed (package python3-serial; scripts/dev.sh setup)";
    return testing_support::missingCounterpart(why);
  }
}

}  // namespace kly::tool::testing
