#pragma once

#include <memory>
#include <vector>

#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "tools/sim-world/SimSettings.h"

namespace kly::tool {

// The simulated world the tools share: a radio with two bridge chips ("BX726-A",
// "BX726-B") and a few ordinary advertisers, set up from the sim options. Faults that strike
// mid-transfer, and the steps of the modem inputs, are applied by watches on the run loop once a
// chip has taken enough data.
class SimulatedRadio : public std::enable_shared_from_this<SimulatedRadio> {
 public:
  // Packets the chips move at each connection event; the drain rate sets the events' pace.
  static constexpr std::size_t packetsPerEvent = 4;

  // The name the simulated world is registered by among the Bluetooth backends.
  static constexpr const char* backendName = "sim";

  // Makes the radio with its chips and starts the watches that play the faults.
  static std::shared_ptr<SimulatedRadio> start(const SimSettings& settings);

  explicit SimulatedRadio(const SimSettings& settings);

  const std::shared_ptr<platform::SimRadio>& radio() const { return radio_; }
  const std::vector<std::shared_ptr<platform::SimBridgeChip>>& chips() const { return chips_; }

 private:
  void watchForFault();
  void stepModemInputs();

  SimSettings settings_;
  std::shared_ptr<platform::SimRadio> radio_;
  std::vector<std::shared_ptr<platform::SimBridgeChip>> chips_;
  bool faultApplied_ = false;
  std::vector<std::size_t> modemSteps_;  // per chip, the modem-input steps taken
};

}  // namespace kly::tool
