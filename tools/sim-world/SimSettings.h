#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kly::tool {

// Modem input lines of a simulated chip.
struct SimModemInputs {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool dcd = false;
};

// "cts,ri" (any of cts, dsr, ri, dcd, comma-separated) or "none"; nothing for other text.
std::optional<SimModemInputs> parseModemInputs(const std::string& text);

// The simulated bridge chips' link, as the sim options set it.
struct SimSettings {
  int mtu = 247;
  double drainRate = 400;  // packets per second the transmit buffer moves into the chip
  double latencyMs = 15;   // from a request to its answer (write confirmations ...)
  // none, never-connect, keep-baud, link-loss, stall, lost-confirm, refuse-writes
  std::string fault = "none";
  std::uint64_t faultAfter =
      std::uint64_t{16} * 1024;  // data bytes the chip takes before the fault strikes
  bool faultRepeats = false;     // link-loss: on every link, not only the first
  bool sink = false;             // the UART swallows the bytes instead of looping them back
  bool ideal = false;            // writes taken and confirmed at once, a UART that takes no time
  int refuseCode = 0x03;         // refuse-writes: the ATT error refused writes carry
  // The modem inputs the chips go through, one step each time they have taken another
  // modemInputsEvery data bytes; each change is reported as the chip reports it, in a 0x88 packet.
  std::vector<SimModemInputs> modemInputs;
  std::uint64_t modemInputsEvery = 1024;
};

// The options that set `settings`, shared by kly and the fake BlueZ daemon.
void addSimOptions(CLI::App& app, SimSettings& settings);

}  // namespace kly::tool
