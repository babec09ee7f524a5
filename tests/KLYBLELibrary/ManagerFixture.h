/*
 * Gives the manager tests a simulated Bluetooth world that runs on virtual time, plus an observer
 * that records the manager's reports. A test adds its peripherals to the radio, calls start() and
 * then connect(), which turn the main run loop until the expected state is reached. Nothing moves
 * between such calls unless the loop runs. connect() counts reports in the recording observer, so
 * a test that wants another delegate sets it afterwards.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KLYBLELibrary/BLEAssistDelegate.h"
#include "KLYBLELibrary/KLYBLEManager.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"

namespace kly::test {

// Keeps what the manager told its observer, and whether any report came off the main thread.
class RecordingObserver final : public BLEAssistDelegate {
 public:
  struct Connection {
    std::shared_ptr<platform::CBPeripheral> peripheral;
    std::optional<platform::NSError> error;
  };

  std::vector<platform::NSError> states;
  std::vector<std::shared_ptr<platform::CBPeripheral>> discovered;
  std::vector<Connection> connections;
  std::vector<std::string> services;         // identifiers, as reported
  std::vector<std::string> characteristics;  // identifiers, as reported
  std::size_t serviceReports = 0;            // characteristic discoveries reported
  std::vector<std::pair<std::string, platform::ByteData>> values;
  // Atomic because a report may come from a thread other than the one reading the flag. Once set
  // it stays set. The vectors have no lock and rely on reports arriving on the main thread.
  std::atomic<bool> offMainThread{false};

  void BLEManagerDidUpdateState(const platform::NSError& error) override {
    noteThread();
    states.push_back(error);
  }
  void BLEManagerDidDiscoverPeripheral(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                       const platform::AdvertisementData&, int) override {
    noteThread();
    discovered.push_back(peripheral);
  }
  void BLEManagerDidPeripheralConnectUpateState(
      const std::shared_ptr<platform::CBPeripheral>& peripheral,
      const std::optional<platform::NSError>& error) override {
    noteThread();
    connections.push_back({peripheral, error});
  }
  void BLEManagerPeriphearl(const std::shared_ptr<platform::CBPeripheral>&,
                            const std::vector<std::shared_ptr<platform::CBService>>& list,
                            const std::optional<platform::NSError>&) override {
    noteThread();
    for (const auto& s : list)
      services.push_back(s->UUID().UUIDString());
  }
  void BLEManagerService(const std::shared_ptr<platform::CBService>&,
                         const std::vector<std::shared_ptr<platform::CBCharacteristic>>& list,
                         const std::optional<platform::NSError>&) override {
    noteThread();
    // Counts the report even when its list is empty, so that connect() can match reports against
    // services.
    ++serviceReports;
    for (const auto& c : list)
      characteristics.push_back(c->UUID().UUIDString());
  }
  void BLEManagerUpdateValueForCharacteristic(
      const std::shared_ptr<platform::CBPeripheral>&,
      const std::shared_ptr<platform::CBCharacteristic>& characteristic,
      const std::optional<platform::NSError>&) override {
    noteThread();
    // Copies the bytes at the time of the report, so a later value does not change the record. A
    // missing value is stored as an empty one.
    values.emplace_back(characteristic->UUID().UUIDString(),
                        characteristic->value().value_or(platform::ByteData{}));
  }

 private:
  void noteThread() {
    if (!platform::RunLoop::main().isLoopThread()) {
      offMainThread = true;
    }
  }
};

// A fresh process world per test: virtual time, a simulated radio, the manager and an
// observer. Peripherals are added to the radio before start().
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock and the radio have to be in place before start() asks for the manager.
    platform::Clock::setCurrent(clock);
    radio = std::make_shared<platform::SimRadio>();
    platform::setDefaultBackend(radio);
  }

  // Creates the manager and lets the adapter's first report arrive.
  void start() {
    manager = KLYBLEManager::getInstance();
    manager->setDelegate(observer);
    // Scanning is the sign that the adapter's report was handled. A failed ASSERT leaves only
    // start(), not the test that called it.
    ASSERT_TRUE(runUntil([&] { return manager->centralManager()->isScanning(); }, 1));
  }

  static platform::RunLoop& loop() { return platform::RunLoop::main(); }

  // Runs the main loop on virtual time until `done` or `seconds` have passed.
  static bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    return loop().runUntil(done, platform::seconds(seconds));
  }
  static void runFor(double seconds) { loop().runFor(platform::seconds(seconds)); }
  platform::Duration now() const { return clock->now().time_since_epoch(); }

  std::shared_ptr<platform::CBPeripheral> find(const platform::SimPeripheral& sim) {
    auto found = manager->retrievePeripheralsWithIdentifiers({sim.identifier()});
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The caller gets null if nothing was found.
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : found.front();
  }

  // Connects, discovers everything and, on a bridge, waits for its setup to be confirmed.
  std::shared_ptr<platform::CBPeripheral> connect(const platform::SimPeripheral& sim) {
    auto peripheral = find(sim);
    // The counter runs on over the whole test, so a second connect() must count from here.
    const std::size_t reportsBefore = observer->serviceReports;
    manager->connect(peripheral);
    EXPECT_TRUE(runUntil([&] {
      // The check for empty services matters: before discovery, zero new reports would equal zero
      // services and end the wait at once. With two services it lasts until two more reports are
      // in.
      return manager->peripheral() == peripheral && !peripheral->services().empty() &&
             observer->serviceReports - reportsBefore == peripheral->services().size();
    }));
    // Having FFF3 is what marks a peripheral as a bridge here; others have no setup to wait for.
    if (characteristic(peripheral, "FFF3")) {
      EXPECT_TRUE(runUntil([&] { return manager->waitResponse(); }));
    }
    return peripheral;
  }

  static std::shared_ptr<platform::CBCharacteristic> characteristic(
      const std::shared_ptr<platform::CBPeripheral>& peripheral, const std::string& uuid) {
    // Returns the first match in service order, or null, also while nothing has been discovered
    // yet.
    for (const auto& s : peripheral->services())
      for (const auto& c : s->characteristics())
        if (c->UUID().UUIDString() == uuid)
          return c;
    return nullptr;
  }

  bool logHas(const std::string& message) const {
    // Skips the nine characters in front of each message and compares the whole rest, not a part
    // of it. The size check comes first because compare() throws when the position is past the
    // end.
    for (const auto& line : manager->readLog())
      if (line.size() >= 9 && line.compare(9, std::string::npos, message) == 0)
        return true;
    return false;
  }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::SimRadio> radio;
  // The fixture holds its own reference, so the records stay readable after the delegate is
  // replaced.
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
  std::shared_ptr<KLYBLEManager> manager;
};

}  // namespace kly::test
