/*
 * Declares the shared options on the parser, which writes the parsed values into the caller's
 * ToolOptions. The options are bound by reference, so that object must outlive parsing. The
 * accepted backend names and their help text come from the same registry.
 */
#include "tools/kly/cli/ToolOptions.h"

#include <CLI/CLI.hpp>
#include <vector>

#include "platform/bluetooth/CBBackendRegistry.h"
#include "tools/options/Validators.h"

namespace kly::tool {

void addToolOptions(CLI::App& app, ToolOptions& options) {
  // What this kly was built with.
  std::vector<std::string> names;
  std::string offered;
  for (const auto& backend : platform::registeredBackends()) {
    names.push_back(backend.name);
    // The first backend follows a colon and later ones a semicolon.
    offered += (offered.empty() ? ": " : "; ") + backend.name + ", " + backend.summary;
  }
  // The help shows the default held at this moment, so defaults must be set before this call.
  app.add_option("--backend", options.backend, "Bluetooth backend" + offered)
      ->check(CLI::IsMember(names))
      ->capture_default_str();
  // The check runs on a given value only, so the empty default remains possible.
  app.add_option("--adapter", options.adapter,
                 "bluez: the adapter to use (hci0, hci1 ...); the first by default")
      ->check(notEmpty("an adapter name"));
  app.add_flag("--json", options.json,
               "Results as JSON on standard output, failures too (JSON Lines for term)");
  app.add_flag("--debug", options.debug,
               "The manager's messages as console lines on standard error");
  app.add_flag("--log", options.log, "Print the manager's log lines at the end, failures too");
  app.add_option("--log-lines", options.logLines,
                 "Lines of the manager's log kept; older ones are dropped")
      ->check(numberIn(100, 10'000'000, "lines", true))
      ->capture_default_str();

  addSimOptions(app, options.sim);
}

}  // namespace kly::tool
