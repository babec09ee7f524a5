#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KLYBLELibrary/KLYBLEManager.h"
#include "tests/KLYBLELibrary/ManagerFixture.h"
#include "tests/support/EmulatedBluetoothd.h"
#include "tests/support/FakeBluezProcess.h"
#include "tests/support/PrivateBus.h"
#include "tools/sim-world/SimulatedRadio.h"

namespace kly::test {

// The simulated radio in the process, the fake BlueZ daemon, and Debian's bluetoothd over the
// emulated controller.
enum class Backend { sim, bluez, bluetoothd };

// The manager over kly's simulated world (two bridge chips, BX726-A and BX726-B, and three
// ordinary advertisers), either in the process on virtual time, or served on a private bus by
// the fake BlueZ daemon or by the real one over the emulated controller, and reached through
// the BlueZ backend on the system clock.
class BackendTest : public ::testing::Test {
 protected:
  explicit BackendTest(Backend backend);
  void SetUp() override;
  // After a failure on the real daemon, the end of its log and of the emulator's trace.
  void TearDown() override;

  // Builds the world from `settings`, makes the manager and waits for its first scan. With
  // `chipsRefuse`, the bridge chips refuse every connection attempt.
  void start(const tool::SimSettings& settings = {}, bool chipsRefuse = false);

  // Runs the main loop until `done` or `seconds` (virtual or real) have passed.
  static bool runUntil(const std::function<bool()>& done, double seconds = 5);
  static void runFor(double seconds);
  double now() const;

  // The advertiser of that name, once seen.
  std::shared_ptr<platform::CBPeripheral> find(const std::string& name);
  // Connects and waits until the bridge's setup is confirmed.
  std::shared_ptr<platform::CBPeripheral> connect(const std::string& name);
  static std::shared_ptr<platform::CBCharacteristic> characteristic(
      const std::shared_ptr<platform::CBPeripheral>& peripheral, const std::string& uuid);
  bool logHas(const std::string& message) const;
  // Whether a line of the manager's log holds `text`.
  bool logContains(const std::string& text) const;

  const Backend backend;
  const std::shared_ptr<platform::Clock> clock;
  std::optional<platform::testing::PrivateBus> bus;
  std::optional<platform::testing::FakeBluezProcess> daemon;
  std::optional<bleemu::testing::EmulatedBluetoothd> realDaemon;
  std::shared_ptr<tool::SimulatedRadio> world;
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
  std::shared_ptr<KLYBLEManager> manager;
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info);

}  // namespace kly::test
