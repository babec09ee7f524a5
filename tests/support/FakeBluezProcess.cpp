/*
 * Runs a fake daemon binary as a child and waits up to five seconds for its "ready" line.
 */
#include "tests/support/FakeBluezProcess.h"

#include <stdexcept>

namespace platform::testing {

FakeBluezProcess::FakeBluezProcess(const std::string& binary,
                                   const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  try {
    daemon_.emplace(argv);
  } catch (const std::runtime_error&) {
    // Leaves ready_ false, which is how a failed launch reaches the caller.
    return;
  }
  ready_ = daemon_->waitForLine("ready", 5);
}

void FakeBluezProcess::stop() {
  if (daemon_) {
    daemon_->stop();
    daemon_.reset();
  }
}

}  // namespace platform::testing
