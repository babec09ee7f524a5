/*
 * Binds the simulated radio's command-line options to the fields of a SimSettings. CLI11 writes
 * through these references while parsing, so the settings must outlive the app's parse.
 */
#include "tools/kly/SimSettings.h"

#include <CLI/CLI.hpp>

#include "tools/kly/Validators.h"

namespace kly::tool {

// The defaults shown in the help are read from `settings` at this moment, so any change to them
// has to come before this call. The checks run on values given on the command line, not on
// defaults; keep the struct's defaults within the ranges here.
void addSimOptions(CLI::App& app, SimSettings& settings) {
  const std::string sim = "Simulated radio";
  // An ATT write spends three bytes on opcode and handle, so the default of 247 leaves 244 for
  // data and the smallest, 23, leaves 20.
  app.add_option("--mtu", settings.mtu, "ATT MTU of the simulated chips")
      ->check(numberIn(23, 517, "bytes", true))
      ->capture_default_str()
      ->group(sim);
  app.add_option("--drain-rate", settings.drainRate,
                 "Packets per second the chips' transmit buffer drains")
      ->check(numberIn(0, 100000, "packets per second", false, true))
      ->capture_default_str()
      ->group(sim);
  app.add_option("--latency", settings.latencyMs, "Link latency in milliseconds")
      ->check(numberIn(0, 5000, "milliseconds"))
      ->capture_default_str()
      ->group(sim);
  app.add_option("--fault", settings.fault, "Fault injected into the simulated chips")
      ->check(CLI::IsMember({"none", "never-connect", "keep-baud", "link-loss", "stall",
                             "lost-confirm", "refuse-writes"}))
      ->capture_default_str()
      ->group(sim);
  app.add_option("--fault-after", settings.faultAfter,
                 "link-loss, stall, lost-confirm, refuse-writes: data bytes taken before the fault")
      ->check(numberIn(0, 1e12, "bytes", true))
      ->capture_default_str()
      ->group(sim);
  app.add_flag("--sink", settings.sink, "The chips' UART swallows the data (no loopback)")
      ->group(sim);
  // An ATT error code is one byte, and zero is left out because it would not denote an error.
  app.add_option("--refuse-code", settings.refuseCode,
                 "refuse-writes: the ATT error code refused writes with response carry")
      ->check(CLI::Range(1, 255))
      ->capture_default_str()
      ->group(sim);
  app.add_flag("--ideal-link", settings.ideal,
               "Writes are taken and confirmed at once and the UART takes no time: for "
               "measuring the sending side alone")
      ->group(sim);
}

}  // namespace kly::tool
