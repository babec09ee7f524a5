#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/kly/Interrupt.h"
#include "tools/kly/ToolOptions.h"

namespace CLI {
class App;
}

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

// Each adds its subcommand to `app`; when that one is chosen, `chosen` is set to its run.
void addScanCommand(CLI::App& app, CommandRun& chosen);
void addSendCommand(CLI::App& app, CommandRun& chosen);
void addConfigCommand(CLI::App& app, CommandRun& chosen);
void addTermCommand(CLI::App& app, CommandRun& chosen);
void addDemoCommand(CLI::App& app, CommandRun& chosen);
void addPtyCommand(CLI::App& app, CommandRun& chosen);
void addServeCommand(CLI::App& app, CommandRun& chosen);

// The chip a subcommand talks to: --to NAME|ID, required and not empty.
void addDeviceOption(CLI::App& command, std::string& to);

}  // namespace kly::tool
