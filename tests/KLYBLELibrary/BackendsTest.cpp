// The manager's main roads on every Bluetooth stack: the simulated radio in the process, and the
// same simulated chips behind the fake BlueZ daemon and behind Debian's bluetoothd over the
// emulated controller, reached over D-Bus.
#include <numeric>
#include <random>

#include "KLYBLELibrary/CmdUtils.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "tests/KLYBLELibrary/BackendFixture.h"
#include "tests/KLYBLELibrary/CallbackLog.h"

namespace kly::test {
namespace {

using platform::ByteData;
using platform::NSError;

const NSError kTimedOut = NSError::make("连接超时", 1001, "连接超时");
const NSError kDisconnected = NSError::make("已断开连接", 1001, "已断开连接");

ByteData bytes(std::size_t count, unsigned seed = 1) {
  ByteData data(count);
  std::mt19937 random(seed);
  for (auto& b : data)
    b = static_cast<std::uint8_t>(random());
  return data;
}

class ManagerOnBackendTest : public BackendTest, public ::testing::WithParamInterface<Backend> {
 protected:
  ManagerOnBackendTest() : BackendTest(GetParam()) {}

  void TearDown() override {
    EXPECT_FALSE(observer->offMainThread) << "a report off the main thread";
    BackendTest::TearDown();
  }

  // The bytes that came back on FFF1, in order.
  ByteData echoed() const {
    ByteData back;
    for (const auto& [uuid, value] : observer->values)
      if (uuid == "FFF1")
        back.insert(back.end(), value.begin(), value.end());
    return back;
  }

  CallbackLog callbacks{clock};
};

TEST_P(ManagerOnBackendTest, TypicalRoadFromPowerOnToASetUpBridge) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(observer->states.empty()) << "power-on is not reported";
  const auto peripheral = find("BX726-A");
  ASSERT_TRUE(peripheral);

  manager->connect(peripheral);
  EXPECT_EQ(manager->connectingPeripheral(), peripheral);
  ASSERT_TRUE(runUntil([&] { return !observer->connections.empty(); }));
  EXPECT_EQ(observer->connections.front().peripheral, peripheral);
  EXPECT_EQ(observer->connections.front().error, std::nullopt);
  EXPECT_EQ(manager->peripheral(), peripheral);
  EXPECT_FALSE(manager->centralManager()->isScanning());

  ASSERT_TRUE(runUntil([&] {
    return observer->serviceReports == 1 && manager->waitResponse() && logHas("通知状态改变：开启");
  }));
  EXPECT_EQ(observer->services, std::vector<std::string>{"FFF0"});
  EXPECT_EQ(observer->characteristics, (std::vector<std::string>{"FFF1", "FFF2", "FFF3"}));
  EXPECT_EQ(manager->writeWithoutMaxLen(), tool::SimSettings{}.mtu - 3);
  EXPECT_EQ(manager->writeWithMaxLen(), 512);

  manager->disconnect(peripheral);
  ASSERT_TRUE(runUntil([&] { return observer->connections.size() == 2; }));
  EXPECT_EQ(observer->connections[1].peripheral, peripheral);
  EXPECT_EQ(manager->peripheral(), nullptr);
}

TEST_P(ManagerOnBackendTest, AnAttemptThatNeverConnectsTimesOutAfterTwoSeconds) {
  tool::SimSettings settings;
  settings.fault = "never-connect";
  ASSERT_NO_FATAL_FAILURE(start(settings));
  const auto peripheral = find("BX726-A");
  ASSERT_TRUE(peripheral);
  const double started = now();
  manager->connect(peripheral);
  ASSERT_TRUE(runUntil([&] { return !observer->connections.empty(); }, 4));
  EXPECT_GE(now() - started, 2.0);
  EXPECT_LT(now() - started, 3.0);
  EXPECT_TRUE(logHas("外设连接超时、取消连接"));
  EXPECT_EQ(observer->connections[0].peripheral, peripheral);
  EXPECT_EQ(observer->connections[0].error, kTimedOut);
  EXPECT_EQ(manager->connectingPeripheral(), nullptr);
  EXPECT_EQ(manager->peripheral(), nullptr);

  // The stack took the cancellation: a new attempt starts, and times out in its turn.
  manager->connect(peripheral);
  EXPECT_EQ(manager->connectingPeripheral(), peripheral);
  ASSERT_TRUE(runUntil([&] { return observer->connections.size() == 2; }, 4));
  EXPECT_EQ(observer->connections[1].error, kTimedOut);
}

// The chips refuse every connection: the stack fails the attempt long before the manager's
// timer, and the timer's cancellation then gets the report of the attempt's end, so the
// observer hears "连接超时" all the same.
TEST_P(ManagerOnBackendTest, AnAttemptTheStackRefusesEndsInATimeoutToo) {
  ASSERT_NO_FATAL_FAILURE(start({}, true));
  const auto peripheral = find("BX726-A");
  ASSERT_TRUE(peripheral);
  const double started = now();
  manager->connect(peripheral);
  ASSERT_TRUE(runUntil([&] { return !observer->connections.empty(); }, 4));
  EXPECT_GE(now() - started, 2.0);
  EXPECT_TRUE(logHas("外设连接超时、取消连接"));
  ASSERT_EQ(observer->connections.size(), 1u);
  EXPECT_EQ(observer->connections[0].peripheral, peripheral);
  EXPECT_EQ(observer->connections[0].error, kTimedOut);
  EXPECT_EQ(manager->connectingPeripheral(), nullptr);
}

TEST_P(ManagerOnBackendTest, ALinkLostMidTransferIsReportedAsDisconnected) {
  tool::SimSettings settings;
  settings.fault = "link-loss";
  settings.faultAfter = 2048;
  ASSERT_NO_FATAL_FAILURE(start(settings));
  const auto peripheral = connect("BX726-A");
  ASSERT_TRUE(peripheral);
  const auto data = bytes(std::size_t{8} * 1024);
  ASSERT_TRUE(manager->writeData(data, peripheral, characteristic(peripheral, "FFF2"),
                                 callbacks.callback()));
  ASSERT_TRUE(runUntil([&] { return observer->connections.size() == 2; }));
  EXPECT_EQ(observer->connections[1].peripheral, peripheral);
  EXPECT_EQ(observer->connections[1].error, kDisconnected);
  EXPECT_EQ(manager->peripheral(), nullptr);
  const ByteData back = echoed();
  // What came back before the loss is the start of what was sent, and no more than it took.
  ASSERT_LE(back.size(), settings.faultAfter + static_cast<std::size_t>(settings.mtu - 3));
  EXPECT_EQ(back, ByteData(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(back.size())));
}

// Chunks of the link limit, some with response, each reported by its callback on the write
// worker; the chip's UART loops every byte back.
TEST_P(ManagerOnBackendTest, AnAcknowledgedTransferCallsBackForEveryChunkAndComesBackWhole) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto peripheral = connect("BX726-A");
  ASSERT_TRUE(peripheral);
  const auto data = bytes(std::size_t{8} * 1024, 7);
  const auto limit = static_cast<std::size_t>(manager->writeWithoutMaxLen());
  ASSERT_TRUE(manager->writeData(data, peripheral, characteristic(peripheral, "FFF2"),
                                 callbacks.callback()));
  const std::size_t chunks = (data.size() + limit - 1) / limit;
  ASSERT_TRUE(
      runUntil([&] { return callbacks.size() == chunks && echoed().size() >= data.size(); }, 10));
  const auto lengths = callbacks.lengths();
  for (std::size_t i = 0; i < chunks; ++i)
    EXPECT_EQ(lengths[i], static_cast<std::int64_t>(std::min(limit, data.size() - i * limit))) << i;
  EXPECT_FALSE(callbacks.anyOnMainThread());
  EXPECT_EQ(echoed(), data);
  EXPECT_FALSE(logHas("等待应答超时"));
  EXPECT_FALSE(logHas("等待缓存超时"));
}

// The chip's serial buffer holds 1 KiB; at 19200 baud the link fills it, so the chip reports it
// full and then empty on FFF3, and the manager's send flag follows.
TEST_P(ManagerOnBackendTest, BufferStatusPacketsSetAndClearTheSendFlag) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto peripheral = connect("BX726-A");
  ASSERT_TRUE(peripheral);
  ASSERT_FALSE(manager->sendCallBack());
  peripheral->writeValue(CmdUtils::cmdSetSerialBaud(19200, 8, 1, 0),
                         characteristic(peripheral, "FFF3"),
                         platform::CBCharacteristicWriteType::withResponse);
  ASSERT_TRUE(runUntil(
      [&] { return !observer->values.empty() && observer->values.back().second[0] == 0x86; }));
  ASSERT_TRUE(manager->writeData(bytes(std::size_t{2} * 1024), peripheral,
                                 characteristic(peripheral, "FFF2"), callbacks.callback()));
  bool sawFull = false;
  ASSERT_TRUE(runUntil([&] {
    sawFull = sawFull || manager->sendCallBack();
    return logHas("发送缓冲区:满");
  }));
  ASSERT_TRUE(runUntil([&] { return logHas("发送缓冲区:空"); }));
  EXPECT_TRUE(sawFull);
  EXPECT_FALSE(manager->sendCallBack());
  std::vector<ByteData> status;
  for (const auto& [uuid, value] : observer->values)
    if (uuid == "FFF3" && !value.empty() && value[0] == 0x88)
      status.push_back(value);
  ASSERT_GE(status.size(), 2u);
  // The status byte: 0x04 the send buffer is full, 0x01 it is empty.
  EXPECT_EQ(status.front()[4], 0x04);
  EXPECT_EQ(status.back()[4], 0x01);
}

// The chip answers a read of its write-only channel with Read Not Permitted; the manager hears
// the chip's own code, whatever the stack in between calls it.
TEST_P(ManagerOnBackendTest, AReadOfTheWriteChannelFailsAsReadNotPermitted) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto peripheral = connect("BX726-A");
  ASSERT_TRUE(peripheral);
  peripheral->readValueForCharacteristic(characteristic(peripheral, "FFF2"));
  EXPECT_TRUE(runUntil([&] { return logContains("error：CBATTErrorDomain (2)"); }));
  EXPECT_FALSE(logContains("error：CBATTErrorDomain (3)"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ManagerOnBackendTest,
                         ::testing::Values(Backend::sim, Backend::bluez, Backend::bluetoothd),
                         backendName);

}  // namespace
}  // namespace kly::test

namespace kly::test {
namespace {

// A chip that refuses writes with response answers with an attribute protocol error of its
// choosing, and the write's report carries that code. BlueZ names some by text only (5.66:
// "Write not permitted", "Not paired" for 0x05, 0x0C and 0x0F alike, "Invalid Length",
// "Operation failed with ATT error: 0x80"): these are codes a stack over it can tell apart,
// insufficient encryption standing for the three it cannot.
class RefusedWriteTest : public BackendTest,
                         public ::testing::WithParamInterface<std::tuple<Backend, int>> {
 protected:
  RefusedWriteTest() : BackendTest(std::get<0>(GetParam())) {}
};

TEST_P(RefusedWriteTest, CarriesTheChipsErrorCode) {
  tool::SimSettings settings;
  settings.fault = "refuse-writes";
  settings.faultAfter = 0;
  settings.refuseCode = std::get<1>(GetParam());
  ASSERT_NO_FATAL_FAILURE(start(settings));
  const auto peripheral = connect("BX726-A");
  ASSERT_TRUE(peripheral);
  // The modem-line command the manager sends at setup is the first write refused.
  EXPECT_TRUE(runUntil([&] {
    return logContains("结果：CBATTErrorDomain (" + std::to_string(settings.refuseCode) + ")");
  })) << "no write report with code "
      << settings.refuseCode;
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedWriteTest,
                         ::testing::Combine(::testing::Values(Backend::sim, Backend::bluez,
                                                              Backend::bluetoothd),
                                            ::testing::Values(0x03, 0x0D, 0x0F, 0x80)),
                         [](const ::testing::TestParamInfo<std::tuple<Backend, int>>& info) {
                           return "code" + std::to_string(std::get<1>(info.param)) + "_" +
                                  backendName({std::get<0>(info.param), info.index});
                         });

}  // namespace
}  // namespace kly::test
