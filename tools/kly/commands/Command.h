#pragma once

#include <string>

#include "tools/kly/cli/CommandContext.h"

namespace CLI {
class App;
}

namespace kly::tool {

// Adds one subcommand to `app`; when that one is chosen, `chosen` is set to its run.
using AddCommand = void (*)(CLI::App& app, CommandRun& chosen);

// Each subcommand's file registers itself with a namespace-scope registration; `rank` orders the
// subcommands in the help (scan 10, send 20, ... serve 70).
class CommandRegistration {
 public:
  CommandRegistration(int rank, AddCommand add);
};

// Adds every registered subcommand, in the order of their ranks.
void addCommands(CLI::App& app, CommandRun& chosen);

// The chip a subcommand talks to: --to NAME|ID, required and not empty.
void addDeviceOption(CLI::App& command, std::string& to);

}  // namespace kly::tool
