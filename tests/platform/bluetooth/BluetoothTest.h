/*
 * Sets up a central, a simulated radio and an event recorder on one run loop, so a test moves time
 * forward itself and then reads what the recorder collected. Calls on the central start work,
 * running the loop delivers the results, and the helpers wait for them by polling a condition. A
 * test first adds a simulated peripheral to the radio, then connects, discovers, and looks
 * characteristics up by UUID.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"
#include "tests/platform/bluetooth/BluetoothRecorder.h"

namespace platform::testing {

using namespace std::chrono_literals;

// A central on a simulated radio, on virtual time.
class BluetoothTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder gets its loop before the central exists, so it is complete before the first
    // callback can reach it.
    recorder->loop = &loop;
    central = std::make_unique<CBCentralManager>(
        recorder, CBOptions{{CBCentralManagerOptionShowPowerAlertKey, false}}, radio);
  }

  bool runUntil(const std::function<bool()>& done, Duration timeout = 10s) {
    return loop.runUntil(done, timeout);
  }
  Duration now() const { return clock->now().time_since_epoch(); }

  // Connects to a peripheral added to the radio, with the recorder as its delegate.
  std::shared_ptr<CBPeripheral> connect(const SimPeripheral& sim) {
    auto found = central->retrievePeripheralsWithIdentifiers({sim.identifier()});
    // EXPECT is used because ASSERT cannot return from a function with a result; if nothing was
    // found, at(0) throws and ends the test.
    EXPECT_EQ(found.size(), 1u);
    auto p = found.at(0);
    p->setDelegate(recorder);
    central->connectPeripheral(p);
    EXPECT_TRUE(runUntil([&] { return p->state() == CBPeripheralState::connected; }));
    return p;
  }

  // Discovers every service and characteristic.
  void discoverAll(const std::shared_ptr<CBPeripheral>& p) {
    const auto before = recorder->events.size();
    p->discoverServices(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return recorder->events.size() > before; }));
    for (const auto& s : p->services()) {
      p->discoverCharacteristics(std::nullopt, s);
    }
    // Counted after the requests but before the loop runs again, so none of their reports is
    // included yet. With one event so far and two services, the target is 1 + 2 = 3. The wait is
    // for an exact count, so no other events, such as scan results, may arrive meanwhile.
    const auto expected = recorder->events.size() + p->services().size();
    ASSERT_TRUE(runUntil([&] { return recorder->events.size() == expected; }));
  }

  static std::shared_ptr<CBCharacteristic> find(const std::shared_ptr<CBPeripheral>& p,
                                                const char* uuid) {
    for (const auto& s : p->services()) {
      for (const auto& c : s->characteristics()) {
        if (c->UUID() == CBUUID::UUIDWithString(uuid))
          return c;
      }
    }
    return nullptr;
  }

  // Declaration order matters: the loop is built from the clock and the radio from the loop, and
  // destruction runs in reverse, so the central goes first.
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  RunLoop loop{clock};
  std::shared_ptr<SimRadio> radio = std::make_shared<SimRadio>(loop);
  std::shared_ptr<BluetoothRecorder> recorder = std::make_shared<BluetoothRecorder>();
  std::unique_ptr<CBCentralManager> central;
};

}  // namespace platform::testing
