#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kly::tool::testing {

struct KlyResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs the kly binary with `arguments` (no shell), feeding `input` on its standard input. With
// `interruptAfter` (seconds) it gets a SIGINT then, as from Ctrl-C.
KlyResult runKly(const std::vector<std::string>& arguments, const std::string& input = "",
                 double interruptAfter = -1);

// A file of `size` bytes that are not a short repeating pattern, under the test's temporary
// folder; written aside and renamed, so parallel runs never read it half written.
std::string writeTestFile(const std::string& name, std::size_t size);

}  // namespace kly::tool::testing
