#include "tools/kly/ToolOptions.h"

#include <CLI/CLI.hpp>

namespace kly::tool {

void addToolOptions(CLI::App& app, ToolOptions& options) {
  app.add_option("--backend", options.backend, "Bluetooth backend")
      ->check(CLI::IsMember({"sim"}))
      ->capture_default_str();
  app.add_flag("--json", options.json, "Machine-readable output");
  app.add_flag("--debug", options.debug, "Mirror the manager's messages to the console");
  app.add_flag("--log", options.log, "Print the manager's log lines at the end");

  const std::string sim = "Simulated radio";
  app.add_option("--mtu", options.sim.mtu, "ATT MTU of the simulated chips")
      ->check(CLI::Range(23, 517))
      ->capture_default_str()
      ->group(sim);
  app.add_option("--drain-rate", options.sim.drainRate,
                 "Packets per second the chips' transmit buffer drains")
      ->check(CLI::PositiveNumber)
      ->capture_default_str()
      ->group(sim);
  app.add_option("--latency", options.sim.latencyMs, "Link latency in milliseconds")
      ->check(CLI::Range(0.0, 5000.0))
      ->capture_default_str()
      ->group(sim);
  app.add_option("--fault", options.sim.fault, "Fault injected into the simulated chips")
      ->check(CLI::IsMember({"none", "never-connect", "link-loss", "stall", "lost-confirm"}))
      ->capture_default_str()
      ->group(sim);
  app.add_option("--fault-after", options.sim.faultAfter,
                 "link-loss, stall, lost-confirm: data bytes taken before the fault")
      ->capture_default_str()
      ->group(sim);
  app.add_flag("--sink", options.sim.sink, "The chips' UART swallows the data (no loopback)")
      ->group(sim);
}

}  // namespace kly::tool
