/*
 * Collects the subcommands that register themselves during static initialization and adds them to
 * the parser later. The order of that initialization across source files is not fixed, hence the
 * ranks.
 */
#include "tools/kly/commands/Command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <utility>
#include <vector>

#include "tools/options/Validators.h"

namespace kly::tool {

namespace {

// Filled while the program's statics are made, so it is made on first use.
std::vector<std::pair<int, AddCommand>>& registered() {
  static std::vector<std::pair<int, AddCommand>> commands;
  return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(int rank, AddCommand add) {
  registered().emplace_back(rank, add);
}

void addCommands(CLI::App& app, CommandRun& chosen) {
  // A copy is sorted; equal ranks keep their registration order.
  auto commands = registered();
  std::stable_sort(commands.begin(), commands.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [rank, add] : commands) {
    add(app, chosen);
  }
}

void addDeviceOption(CLI::App& command, std::string& to) {
  // The parser writes to this string later, so it must outlive parsing.
  command.add_option("--to", to, "Device name or identifier")
      ->required()
      ->check(notEmpty("a device name or identifier"));
}

}  // namespace kly::tool
