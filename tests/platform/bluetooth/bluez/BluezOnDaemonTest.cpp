// The BlueZ backend against the fake daemon and against Debian's bluetoothd over the emulated
// controller, on a private bus, on the system clock: the daemon's rules the backend once got
// wrong. AcquireWrite locks WriteValue, and a characteristic states its MTU only while
// connected and signals none on a later link.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/bluez/BluezBackend.h"
#include "platform/bluetooth/bluez/SdbusBluezBus.h"
#include "tests/platform/bluetooth/BluetoothRecorder.h"
#include "tests/support/Counterpart.h"
#include "tests/support/EmulatedBluetoothd.h"
#include "tests/support/FakeBluezProcess.h"
#include "tests/support/PrivateBus.h"

namespace platform::testing {
namespace {

using namespace std::chrono_literals;

const std::string kChip =
    BluezBackend::identifierForAddress("00:00:00:07:26:A0");  // BX726-A of the fake

// One program's central on the BlueZ backend.
struct Central {
  explicit Central(RunLoop& loop)
      : backend(BluezBackend::create(loop, std::make_unique<SdbusBluezBus>(loop))),
        central(recorder, std::nullopt, backend) {
    recorder->loop = &loop;
  }
  std::shared_ptr<BluetoothRecorder> recorder = std::make_shared<BluetoothRecorder>();
  std::shared_ptr<BluezBackend> backend;
  CBCentralManager central;
};

enum class Daemon { fake, real };

class BluezOnDaemonTest : public ::testing::TestWithParam<Daemon> {
 protected:
  void SetUp() override {
    if (bus.address().empty()) {
      return testing_support::missingCounterpart(
          "dbus-daemon could not be started (package dbus): no private bus");
    }
    const std::vector<std::string> simArguments = {"--latency", "5"};
    if (GetParam() == Daemon::fake) {
      fake.emplace(FAKE_BLUEZ_BINARY, simArguments);
      ASSERT_TRUE(fake->ready()) << "the fake BlueZ daemon did not start";
      return;
    }
    ASSERT_TRUE(bleemu::testing::EmulatedBluetoothd::installed())
        << bleemu::testing::EmulatedBluetoothd::daemonPath()
        << " is not installed (package bluez; scripts/dev.sh setup installs it)";
    real.emplace(simArguments);
    ASSERT_TRUE(real->ready()) << real->failure();
  }

  bool waitFor(const std::function<bool()>& done) { return loop.runUntil(done, 5s); }

  // Finds the chip, connects, and discovers its services and characteristics.
  std::shared_ptr<CBPeripheral> connect(Central& c) {
    EXPECT_TRUE(waitFor([&] { return c.central.state() == CBManagerState::poweredOn; }));
    c.central.scanForPeripheralsWithServices(std::nullopt);
    EXPECT_TRUE(
        waitFor([&] { return !c.central.retrievePeripheralsWithIdentifiers({kChip}).empty(); }));
    c.central.stopScan();
    auto p = c.central.retrievePeripheralsWithIdentifiers({kChip}).at(0);
    p->setDelegate(c.recorder);
    c.central.connectPeripheral(p);
    EXPECT_TRUE(waitFor([&] { return c.recorder->has("connect BX726-A"); }));
    p->discoverServices(std::nullopt);
    EXPECT_TRUE(waitFor([&] { return !p->services().empty(); }));
    for (const auto& s : p->services()) {
      p->discoverCharacteristics(std::nullopt, s);
    }
    EXPECT_TRUE(waitFor([&] { return characteristic(p, "FFF2") && characteristic(p, "FFF1"); }));
    return p;
  }
  static std::shared_ptr<CBCharacteristic> characteristic(const std::shared_ptr<CBPeripheral>& p,
                                                          const char* uuid) {
    for (const auto& s : p->services())
      for (const auto& c : s->characteristics())
        if (c->UUID() == CBUUID::UUIDWithString(uuid))
          return c;
    return nullptr;
  }
  static std::size_t limit(const std::shared_ptr<CBPeripheral>& p) {
    return p->maximumWriteValueLengthForType(CBCharacteristicWriteType::withoutResponse);
  }

  PrivateBus bus;
  std::optional<FakeBluezProcess> fake;
  std::optional<bleemu::testing::EmulatedBluetoothd> real;
  RunLoop loop{std::make_shared<SystemClock>()};
};

// The manager's acknowledged chunks: writes without response to FFF2, then one with response
// to the same characteristic. None is refused, and the chip's loopback returns every byte in
// order on FFF1.
TEST_P(BluezOnDaemonTest, AcknowledgedChunksAreNeverRefusedAndArriveInOrder) {
  Central c(loop);
  const auto p = connect(c);
  ASSERT_TRUE(p);
  ASSERT_EQ(limit(p), 244u);
  p->setNotifyValue(true, characteristic(p, "FFF1"));
  ASSERT_TRUE(waitFor([&] { return c.recorder->has("notify FFF1 on"); }));
  ByteData sent;
  for (int cycle = 0; cycle < 3; ++cycle) {
    for (int chunk = 0; chunk < 3; ++chunk) {
      const ByteData data(244, static_cast<std::uint8_t>(cycle * 3 + chunk));
      sent.insert(sent.end(), data.begin(), data.end());
      p->writeValue(data, characteristic(p, "FFF2"),
                    chunk == 2 ? CBCharacteristicWriteType::withResponse
                               : CBCharacteristicWriteType::withoutResponse);
    }
    ASSERT_TRUE(waitFor([&] { return c.recorder->confirmations == cycle + 1; }));
  }
  EXPECT_EQ(c.recorder->count("written FFF2"), 3u) << "a confirmation carried an error";
  ASSERT_TRUE(waitFor([&] { return c.recorder->received.size() >= sent.size(); }));
  EXPECT_EQ(c.recorder->received, sent);
  EXPECT_FALSE(c.recorder->offLoopThread);
}

// A program that connects after another one's link ended finds no MTU among the objects, and
// the daemon signals none: the write limit is read again for its link.
TEST_P(BluezOnDaemonTest, ALaterProgramsLinkHasTheExchangedMTUToo) {
  {
    Central first(loop);
    const auto p = connect(first);
    ASSERT_TRUE(p);
    EXPECT_EQ(limit(p), 244u);
    first.central.cancelPeripheralConnection(p);
    ASSERT_TRUE(loop.runUntil([&] { return first.recorder->has("disconnect BX726-A"); },
                              BluezBackend::kDisconnectTime + 1s));
  }
  Central second(loop);
  const auto p = connect(second);
  ASSERT_TRUE(p);
  EXPECT_EQ(limit(p), 244u);
}

INSTANTIATE_TEST_SUITE_P(Daemons, BluezOnDaemonTest, ::testing::Values(Daemon::fake, Daemon::real),
                         [](const ::testing::TestParamInfo<Daemon>& info) {
                           return info.param == Daemon::fake ? "fake_bluez" : "bluetoothd";
                         });

}  // namespace
}  // namespace platform::testing
