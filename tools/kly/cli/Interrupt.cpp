/*
 * Raises a stop request from ordinary code and maps the recorded signal to the failure that ends
 * the command.
 */
#include "tools/kly/cli/Interrupt.h"

#include <csignal>

#include "platform/foundation/RunLoop.h"
#include "tools/kly/cli/Output.h"

namespace kly::tool {

void Interrupt::request(int signal) {
  raise(signal);
  abandonFullOutputs();
  platform::RunLoop::main().post([] {});
}

ToolFailure Interrupt::failure() const {
  if (signal_.load() == SIGTERM) {
    return {ExitStatus::terminated, "terminated (SIGTERM); the link is closed"};
  }
  if (signal_.load() == SIGHUP) {
    return {ExitStatus::hungUp, "hung up (SIGHUP); the link is closed"};
  }
  // SIGINT ends here, and so does a call made before any signal was recorded.
  return {ExitStatus::interrupted, "interrupted (Ctrl-C); the link is closed"};
}

}  // namespace kly::tool
