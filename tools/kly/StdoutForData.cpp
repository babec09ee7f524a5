/*
 * Points descriptor 1 at standard error while an active object lives, keeping a duplicate of the
 * real standard output that write() uses and the destructor puts back.
 */
#include "tools/kly/StdoutForData.h"

#include <unistd.h>

#include <cstdio>

namespace kly::tool {

StdoutForData::StdoutForData(bool active) {
  if (!active) {
    return;
  }
  // Text still buffered must leave before the switch, or it would come out on standard error.
  std::fflush(stdout);
  saved_ = ::dup(STDOUT_FILENO);
  if (saved_ >= 0) {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
  }
}

StdoutForData::~StdoutForData() {
  if (saved_ < 0) {
    return;
  }
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

void StdoutForData::write(std::string_view data) {
  if (saved_ < 0) {
    std::fwrite(data.data(), 1, data.size(), stdout);
    std::fflush(stdout);
    return;
  }
  std::fflush(stdout);
  while (!data.empty()) {
    const auto written = ::write(saved_, data.data(), data.size());
    if (written <= 0) {
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace kly::tool
