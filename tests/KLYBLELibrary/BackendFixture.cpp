/*
 * Runs the manager over one of three Bluetooth stacks and gives tests the means to drive it. The
 * constructor makes the clock current, SetUp provides the private bus the two D-Bus stacks need,
 * and start builds the world, installs the default backend and then fetches the manager, so the
 * calls must come in that order. The helpers wait by running the main loop until the observer or
 * the manager shows the wanted state.
 */
#include "tests/KLYBLELibrary/BackendFixture.h"

#include <iostream>

#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/bluez/BluezBackend.h"
#include "platform/bluetooth/bluez/SdbusBluezBus.h"
#include "platform/foundation/VirtualClock.h"
#include "tests/support/Counterpart.h"

namespace kly::test {

namespace {

// Both daemons get their settings through this one command line, so a test's world is the same
// behind either of them.
std::vector<std::string> argumentsOf(const tool::SimSettings& settings) {
  std::vector<std::string> arguments = {"--mtu",         std::to_string(settings.mtu),
                                        "--drain-rate",  std::to_string(settings.drainRate),
                                        "--latency",     std::to_string(settings.latencyMs),
                                        "--fault",       settings.fault,
                                        "--fault-after", std::to_string(settings.faultAfter),
                                        "--refuse-code", std::to_string(settings.refuseCode)};
  if (settings.sink) {
    arguments.emplace_back("--sink");
  }
  return arguments;
}

}  // namespace

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  switch (info.param) {
    case Backend::sim:
      return "sim";
    case Backend::bluez:
      return "bluez";
    case Backend::bluetoothd:
      return "bluetoothd";
  }
  return "";
}

// The clock is chosen here so that members of derived fixtures, such as a CallbackLog, can be
// built from it. The explicit conversion in the first branch gives the two branches a common
// pointer type.
BackendTest::BackendTest(Backend backend)
    : backend(backend),
      clock(backend == Backend::sim
                ? std::shared_ptr<platform::Clock>(std::make_shared<platform::VirtualClock>())
                : std::make_shared<platform::SystemClock>()) {
  platform::Clock::setCurrent(clock);
}

void BackendTest::SetUp() {
  if (backend == Backend::sim) {
    return;
  }
  bus.emplace();
  // An empty address means that no bus daemon came up.
  if (bus->address().empty()) {
    return testing_support::missingCounterpart(
        "dbus-daemon could not be started (package dbus): no private bus");
  }
  if (backend == Backend::bluetoothd) {
    ASSERT_TRUE(bleemu::testing::EmulatedBluetoothd::installed())
        << bleemu::testing::EmulatedBluetoothd::daemonPath()
        << " is not installed (package bluez; scripts/dev.sh setup installs it)";
  }
}

// The ASSERT macros leave this method, not the test, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void BackendTest::start(const tool::SimSettings& settings, bool chipsRefuse) {
  if (backend == Backend::sim) {
    world = tool::SimulatedRadio::start(settings);
    platform::setDefaultBackend(world->radio());
    for (const auto& chip : world->chips()) {
      // Set before the manager is fetched, so its first attempt is already refused.
      chip->setRefusesConnections(chipsRefuse);
    }
  } else {
    auto arguments = argumentsOf(settings);
    if (chipsRefuse) {
      arguments.emplace_back("--refuse-connect");
    }
    if (backend == Backend::bluez) {
      daemon.emplace(FAKE_BLUEZ_BINARY, arguments);
      ASSERT_TRUE(daemon->ready()) << "the fake BlueZ daemon did not start";
    } else {
      realDaemon.emplace(arguments);
      ASSERT_TRUE(realDaemon->ready()) << realDaemon->failure();
    }
    auto& loop = platform::RunLoop::main();
    platform::setDefaultBackend(
        platform::BluezBackend::create(loop, std::make_unique<platform::SdbusBluezBus>(loop)));
  }
  manager = KLYBLEManager::getInstance();
  manager->setDelegate(observer);
  ASSERT_TRUE(runUntil([&] { return manager->centralManager()->isScanning(); }));
}

void BackendTest::TearDown() {
  if (HasFailure() && realDaemon) {
    std::cerr << realDaemon->lastLines() << '\n';
  }
}

bool BackendTest::runUntil(const std::function<bool()>& done, double seconds) {
  return platform::RunLoop::main().runUntil(done, platform::seconds(seconds));
}

void BackendTest::runFor(double seconds) {
  platform::RunLoop::main().runFor(platform::seconds(seconds));
}

double BackendTest::now() const {
  return std::chrono::duration<double>(clock->now().time_since_epoch()).count();
}

std::shared_ptr<platform::CBPeripheral> BackendTest::find(const std::string& name) {
  std::shared_ptr<platform::CBPeripheral> found;
  // The result is not needed, because a timeout leaves found null. Each check goes through the
  // whole list again, so an advertiser seen earlier is found at once.
  runUntil([&] {
    for (const auto& p : observer->discovered) {
      if (p->name() == name) {
        found = p;
        return true;
      }
    }
    return false;
  });
  EXPECT_TRUE(found) << name << " was not seen";
  return found;
}

std::shared_ptr<platform::CBPeripheral> BackendTest::connect(const std::string& name) {
  auto peripheral = find(name);
  if (!peripheral) {
    return nullptr;
  }
  // The observer counts reports over all connections, so only the growth matters: from 3 reports,
  // a peripheral with one service is complete at 4.
  const std::size_t reportsBefore = observer->serviceReports;
  manager->connect(peripheral);
  EXPECT_TRUE(runUntil([&] {
    return manager->peripheral() == peripheral && !peripheral->services().empty() &&
           observer->serviceReports - reportsBefore == peripheral->services().size() &&
           manager->waitResponse();
  }));
  // Returned even if the wait above failed; that failure is already recorded.
  return peripheral;
}

std::shared_ptr<platform::CBCharacteristic> BackendTest::characteristic(
    const std::shared_ptr<platform::CBPeripheral>& peripheral, const std::string& uuid) {
  // The first match in service order wins; without one the result is null.
  for (const auto& s : peripheral->services())
    for (const auto& c : s->characteristics())
      if (c->UUID().UUIDString() == uuid)
        return c;
  return nullptr;
}

bool BackendTest::logHas(const std::string& message) const {
  // The message must equal everything after the first 9 characters of a line. The size check comes
  // first because compare throws when the start lies past the end.
  for (const auto& line : manager->readLog())
    if (line.size() >= 9 && line.compare(9, std::string::npos, message) == 0)
      return true;
  return false;
}

bool BackendTest::logContains(const std::string& text) const {
  for (const auto& line : manager->readLog())
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

}  // namespace kly::test
