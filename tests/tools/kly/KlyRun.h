#pragma once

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

}  // namespace kly::tool::testing
