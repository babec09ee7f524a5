#pragma once

#include <cstddef>
#include <string>

namespace CLI {
class App;
}

namespace kly::tool {

// The simulated bridge chips' link, as the sim options set it.
struct SimSettings {
  int mtu = 247;
  double drainRate = 400;              // packets per second the transmit buffer moves into the chip
  double latencyMs = 15;               // from a request to its answer (write confirmations ...)
  std::string fault = "none";          // none, never-connect, link-loss, stall, lost-confirm
  std::size_t faultAfter = 1UL << 14;  // 16 KiB of data the chip takes before the fault strikes
  bool sink = false;                   // the UART swallows the bytes instead of looping them back
};

// Options every subcommand shares.
struct ToolOptions {
  std::string backend = "sim";
  SimSettings sim;
  bool debug = false;  // the manager's own console lines
  bool log = false;    // print the manager's log at the end
  bool json = false;
};

void addToolOptions(CLI::App& app, ToolOptions& options);

}  // namespace kly::tool
