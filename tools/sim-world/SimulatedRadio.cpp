/*
 * Builds a radio with two bridge chips and three plain advertisers, and turns the settings into
 * calls on the chips. The faults never-connect, keep-baud and link-loss are handed to the chips
 * during construction. The others depend on a chip's byte count, which a watch on the main run
 * loop polls; a second watch plays the modem input steps. Each watch schedules itself again until
 * its work is done, and holds only a weak reference, so it ends with the object.
 */
#include "tools/sim-world/SimulatedRadio.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace kly::tool {

namespace {

using platform::CBUUID;
using platform::SimPeripheral;

// The watches poll every 5 ms, so a chip may have gone somewhat past a threshold before the fault
// or step takes effect.
constexpr auto faultWatchInterval = platform::seconds(0.005);

std::shared_ptr<SimPeripheral> heartRateMonitor() {
  auto p = std::make_shared<SimPeripheral>(
      "HR-Sensor 42", std::vector<platform::SimService>{{CBUUID::UUIDWithString("180D"), {}}},
      "51A0B1E0-0000-4000-8000-00000000180D");
  // Starts from the data the peripheral already has and adds to it; setting a fresh map would drop
  // those entries.
  auto advertisement = p->advertisementData();
  advertisement[platform::CBAdvertisementDataTxPowerLevelKey] = std::int64_t{4};
  advertisement[platform::CBAdvertisementDataManufacturerDataKey] =
      platform::ByteData{0x4C, 0x00, 0x02, 0x15};
  p->setAdvertisementData(advertisement);
  p->setRSSI(-71);
  return p;
}

std::shared_ptr<SimPeripheral> thermometer() {
  auto p = std::make_shared<SimPeripheral>(
      "Thermo", std::vector<platform::SimService>{{CBUUID::UUIDWithString("1809"), {}}},
      "51A0B1E0-0000-4000-8000-000000001809");
  auto advertisement = p->advertisementData();
  advertisement[platform::CBAdvertisementDataServiceDataKey] =
      std::map<CBUUID, platform::ByteData>{{CBUUID::UUIDWithString("1809"), {0x0A, 0x01}}};
  p->setAdvertisementData(advertisement);
  p->setRSSI(-80);
  return p;
}

std::shared_ptr<SimPeripheral> beacon() {
  auto p = std::make_shared<SimPeripheral>(std::nullopt, std::vector<platform::SimService>{},
                                           "51A0B1E0-0000-4000-8000-0000000BEAC0");
  // Replaces the advertisement data as a whole, unlike the two advertisers above, and marks this
  // one as not connectable.
  p->setAdvertisementData({{platform::CBAdvertisementDataManufacturerDataKey,
                            platform::ByteData{0x59, 0x00, 0xBE, 0xAC}},
                           {platform::CBAdvertisementDataIsConnectable, false}});
  p->setRSSI(-90);
  return p;
}

}  // namespace

// The watches need weak_from_this(), which is still empty inside the constructor, so they start
// once a shared_ptr owns the object. A radio made through the constructor alone plays no polled
// faults and no modem steps.
std::shared_ptr<SimulatedRadio> SimulatedRadio::start(const SimSettings& settings) {
  auto radio = std::make_shared<SimulatedRadio>(settings);
  radio->watchForFault();
  radio->stepModemInputs();
  return radio;
}

SimulatedRadio::SimulatedRadio(const SimSettings& settings)
    : settings_(settings), radio_(std::make_shared<platform::SimRadio>(platform::RunLoop::main())) {
  platform::SimBridgeChip::Settings chip;
  chip.packetsPerEvent = packetsPerEvent;
  // Four packets move at each event, so a drain rate of 400 needs an event every 4 / 400 = 0.01 s.
  // The rate must be above zero.
  chip.connectionInterval = platform::seconds(packetsPerEvent / settings.drainRate);
  chip.loopback = !settings.sink;
  chip.alwaysReady = settings.ideal;
  const std::pair<const char*, const char*> names[] = {
      {"BX726-A", "51A0B1E0-0000-4000-8000-0000000726A0"},
      {"BX726-B", "51A0B1E0-0000-4000-8000-0000000726B0"}};
  int rssi = -48;
  for (const auto& [name, identifier] : names) {
    auto bridge = std::make_shared<platform::SimBridgeChip>(name, chip, identifier);
    bridge->setMTU(static_cast<std::size_t>(settings.mtu));
    bridge->setLinkLatency(platform::seconds(settings.latencyMs / 1000.0));
    bridge->setNeverConnects(settings.fault == "never-connect");
    bridge->setKeepsBaudRate(settings.fault == "keep-baud");
    if (settings.fault == "link-loss") {
      // A threshold of 0 is raised to 1, so the chip is never asked to lose the link after zero
      // bytes.
      bridge->loseLinkAfterBytes(std::max<std::size_t>(settings.faultAfter, 1),
                                 settings.faultRepeats);
    }
    // Nothing reads the writes back here, and a long session would keep every one.
    bridge->setRecordsWrites(false);
    bridge->setRSSI(rssi);
    // The chips get different signal strengths, -48 and -57.
    rssi -= 9;
    chips_.push_back(bridge);
    radio_->addPeripheral(bridge);
  }
  // Runs parallel to chips_, so it is sized only after the loop has added the chips.
  modemSteps_.assign(chips_.size(), 0);
  radio_->addPeripheral(heartRateMonitor());
  radio_->addPeripheral(thermometer());
  radio_->addPeripheral(beacon());
}

// The first call comes from start(), before any data has been taken. With a threshold of 0 both
// chips qualify right then, and the fault holds from the beginning.
void SimulatedRadio::watchForFault() {
  const auto& fault = settings_.fault;
  if (faultApplied_ || (fault != "stall" && fault != "lost-confirm" && fault != "refuse-writes")) {
    return;
  }
  // Every chip is looked at in this pass, but no further pass follows once one has qualified. A
  // chip that reaches the threshold later is therefore left working.
  for (const auto& chip : chips_) {
    if (chip->counters().bytesReceived < settings_.faultAfter) {
      continue;
    }
    faultApplied_ = true;
    if (fault == "stall") {
      chip->setTransmitStalled(true);
    } else if (fault == "lost-confirm") {
      chip->setLosesConfirmations(true);
    } else {
      // The code is set before refusals are switched on, so that the first refused write can
      // already carry it.
      chip->setRefusalCode(settings_.refuseCode);
      chip->setRefusesWrites(true);
    }
  }
  if (!faultApplied_) {
    // A strong reference would keep the radio alive for as long as the threshold is not reached,
    // as each pass schedules the next.
    platform::RunLoop::main().schedule(faultWatchInterval, [weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        self->watchForFault();
      }
    });
  }
}

// Each chip moves through the steps by its own byte count, so the two can stand at different
// steps.
void SimulatedRadio::stepModemInputs() {
  const auto& steps = settings_.modemInputs;
  bool more = false;
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    const std::uint64_t taken = chips_[i]->counters().bytesReceived;
    std::size_t& done = modemSteps_[i];
    // Catches up when several steps fell due between polls. With a step every 1024 bytes, a chip
    // at 2100 takes the first two (1024 and 2048) in one pass, in order, and the third waits for
    // 3072.
    while (done < steps.size() && taken >= (done + 1) * settings_.modemInputsEvery) {
      const SimModemInputs& step = steps[done++];
      chips_[i]->setModemInputs({step.cts, step.dsr, step.ri, step.dcd});
    }
    // Polling goes on while any chip has steps left. With no steps configured this stays false, so
    // the first pass is also the last.
    more = more || done < steps.size();
  }
  if (more) {
    platform::RunLoop::main().schedule(faultWatchInterval, [weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        self->stepModemInputs();
      }
    });
  }
}

}  // namespace kly::tool
