/*
 * Registers the required --to option; parsing writes through `to` later, so that string must
 * outlive it.
 */
#include "tools/kly/Command.h"

#include <CLI/CLI.hpp>

#include "tools/kly/Validators.h"

namespace kly::tool {

void addDeviceOption(CLI::App& command, std::string& to) {
  command.add_option("--to", to, "Device name or identifier")
      ->required()
      ->check(notEmpty("a device name or identifier"));
}

}  // namespace kly::tool
