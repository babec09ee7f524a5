#pragma once

#include <cstddef>
#include <string>

#include "tools/sim-world/SimSettings.h"

namespace CLI {
class App;
}

namespace kly::tool {

// Options every subcommand shares.
struct ToolOptions {
  std::string backend = "sim";  // a registered Bluetooth backend's name
  std::string adapter;          // bluez: the adapter ("hci1"); empty takes the first
  SimSettings sim;
  bool debug = false;  // the manager's own console lines
  bool log = false;    // print the manager's log at the end
  // Lines of the manager's log kept; older ones are dropped, so a long session stays small.
  std::size_t logLines = 1000;
  bool json = false;
};

void addToolOptions(CLI::App& app, ToolOptions& options);

}  // namespace kly::tool
