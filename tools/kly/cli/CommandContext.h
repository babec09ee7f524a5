#pragma once

#include <functional>
#include <memory>

#include "tools/kly/cli/Interrupt.h"
#include "tools/kly/cli/ToolOptions.h"

namespace kly::tool {

class BridgeSession;

// What a subcommand runs with once the command line is parsed.
struct CommandContext {
  const ToolOptions& options;
  Interrupt& interrupt;
  // The session once one is open, so that a failure can still close the link and print the log.
  std::shared_ptr<BridgeSession> session;
  // The command writes JSON Lines (one object per line) rather than one document.
  bool jsonLines = false;
};

// The subcommand chosen on the command line; it fails by throwing ToolFailure.
using CommandRun = std::function<void(CommandContext&)>;

}  // namespace kly::tool
