/*
 * Binds the options shared by the subcommands to a ToolOptions that must outlive parsing. The
 * simulator's options are accepted with either backend, since nothing here ties them to `sim`.
 */
#include "tools/kly/ToolOptions.h"

#include <CLI/CLI.hpp>

namespace kly::tool {

void addToolOptions(CLI::App& app, ToolOptions& options) {
  app.add_option("--backend", options.backend, "Bluetooth backend")
      ->check(CLI::IsMember({"sim", "bluez"}))
      ->capture_default_str();
  app.add_option("--adapter", options.adapter,
                 "bluez: the adapter to use (hci0, hci1 ...); the first by default");
  app.add_flag("--json", options.json, "Machine-readable output");
  app.add_flag("--debug", options.debug, "Mirror the manager's messages to the console");
  app.add_flag("--log", options.log, "Print the manager's log lines at the end");

  addSimOptions(app, options.sim);
}

}  // namespace kly::tool
