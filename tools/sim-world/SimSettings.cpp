/*
 * Binds the simulation's command-line options to a SimSettings object, whose initial values serve
 * as the defaults. Each value is checked as text before it is stored. The modem input steps have a
 * small parser of their own, which serves both to check an option and to convert it.
 */
#include "tools/sim-world/SimSettings.h"

#include <CLI/CLI.hpp>

#include "tools/options/Validators.h"

namespace kly::tool {

// One unknown word fails the whole text, and so does an empty piece: "cts," is refused for what
// follows its comma. "none" holds only on its own, so "cts,none" is refused too. A repeated name
// changes nothing.
std::optional<SimModemInputs> parseModemInputs(const std::string& text) {
  SimModemInputs inputs;
  if (text == "none") {
    return inputs;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // For "cts,ri" the first pass takes 3 characters from 0, the second starts at 4. There no
    // comma is left, and npos minus the start is still more than what remains, so substr takes the
    // rest.
    const std::string line = text.substr(start, comma - start);
    if (line == "cts") {
      inputs.cts = true;
    } else if (line == "dsr") {
      inputs.dsr = true;
    } else if (line == "ri") {
      inputs.ri = true;
    } else if (line == "dcd") {
      inputs.dcd = true;
    } else {
      return std::nullopt;
    }
    if (comma == std::string::npos) {
      return inputs;
    }
    start = comma + 1;
  }
}

// The options keep references to `settings`, so it must live until parsing is over.
void addSimOptions(CLI::App& app, SimSettings& settings) {
  const std::string sim = "Simulated radio";
  app.add_option("--mtu", settings.mtu, "ATT MTU of the simulated chips")
      ->check(numberIn(23, 517, "bytes", true))
      ->capture_default_str()
      ->group(sim);
  // Zero itself is excluded, because SimulatedRadio divides by this rate to get the connection
  // interval.
  app.add_option("--drain-rate", settings.drainRate,
                 "Packets per second the chips' transmit buffer drains")
      ->check(numberIn(0, 100000, "packets per second", false, true))
      ->capture_default_str()
      ->group(sim);
  app.add_option("--latency", settings.latencyMs, "Link latency in milliseconds")
      ->check(numberIn(0, 5000, "milliseconds"))
      ->capture_default_str()
      ->group(sim);
  // SimulatedRadio compares these names as strings, so a name changed here must change there too;
  // a name it doesn't know would simply cause no fault.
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
  app.add_flag("--fault-repeat", settings.faultRepeats,
               "link-loss: strikes again on every new link, after another --fault-after bytes")
      ->group(sim);
  app.add_flag("--sink", settings.sink, "The chips' UART swallows the data (no loopback)")
      ->group(sim);
  app.add_option("--refuse-code", settings.refuseCode,
                 "refuse-writes: the ATT error code refused writes with response carry")
      ->check(CLI::Range(1, 255))
      ->capture_default_str()
      ->group(sim);
  // Each use of the option appends one step, in the order given: `--modem-inputs cts
  // --modem-inputs none` raises CTS and later clears it. Extra arguments are off so that one use
  // takes one text and leaves the arguments after it alone.
  app.add_option_function<std::vector<std::string>>(
         "--modem-inputs",
         [&settings](const std::vector<std::string>& steps) {
           for (const auto& step : steps) {
             // The dereference relies on the check below, which CLI11 runs before this callback.
             settings.modemInputs.push_back(*parseModemInputs(step));
           }
         },
         "Modem inputs the chips change to, one more step (the option again) each time they "
         "have taken another --modem-inputs-every data bytes: any of cts, dsr, ri, dcd, "
         "comma-separated, or none")
      ->type_name("LINES")
      ->allow_extra_args(false)
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            // Uses the same parser as the callback, so a text accepted here is sure to yield a
            // value there.
            return parseModemInputs(text) ? ""
                                          : "'" + text +
                                                "' is not a list of cts, dsr, ri, dcd (comma-"
                                                "separated) or none";
          },
          ""))
      ->group(sim);
  // At least 1, because the thresholds are multiples of this number: with 0 every step would be
  // due at once.
  app.add_option("--modem-inputs-every", settings.modemInputsEvery,
                 "--modem-inputs: data bytes a chip takes before each step")
      ->check(numberIn(1, 1e12, "bytes", true))
      ->capture_default_str()
      ->group(sim);
  app.add_flag("--ideal-link", settings.ideal,
               "Writes are taken and confirmed at once and the UART takes no time: for "
               "measuring the sending side alone")
      ->group(sim);
}

}  // namespace kly::tool
