#pragma once

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace kly::tool {

// The simulated bridge chips' link, as the sim options set it.
struct SimSettings {
  int mtu = 247;
  double drainRate = 400;  // packets per second the transmit buffer moves into the chip
  double latencyMs = 15;   // from a request to its answer (write confirmations ...)
  // none, never-connect, keep-baud, link-loss, stall, lost-confirm, refuse-writes
  std::string fault = "none";
  std::uint64_t faultAfter =
      std::uint64_t{16} * 1024;  // data bytes the chip takes before the fault strikes
  bool sink = false;             // the UART swallows the bytes instead of looping them back
  bool ideal = false;            // writes taken and confirmed at once, a UART that takes no time
  int refuseCode = 0x03;         // refuse-writes: the ATT error refused writes carry
};

// The options that set `settings`, shared by kly and the fake BlueZ daemon.
void addSimOptions(CLI::App& app, SimSettings& settings);

}  // namespace kly::tool
