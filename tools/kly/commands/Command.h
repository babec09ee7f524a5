#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <utility>

#include "tools/kly/cli/CommandContext.h"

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

// The subcommand `name` with options of type Options, filled from the command line; when it is
// chosen, `chosen` becomes `run(options, context)`. Returns the subcommand and its options, for
// the subcommand's own options to be added.
template <class Options, class Run>
std::pair<CLI::App*, std::shared_ptr<Options>> addSubcommand(CLI::App& app, CommandRun& chosen,
                                                             const std::string& name,
                                                             const std::string& description,
                                                             Run run) {
  auto options = std::make_shared<Options>();
  auto* command = app.add_subcommand(name, description);
  command->callback([options, run, &chosen] {
    chosen = [options, run](CommandContext& context) { run(*options, context); };
  });
  return {command, options};
}

// The chip a subcommand talks to: --to NAME|ID, required and not empty.
void addDeviceOption(CLI::App& command, std::string& to);

}  // namespace kly::tool
