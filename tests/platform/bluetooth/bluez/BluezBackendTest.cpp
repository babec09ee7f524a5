#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <thread>

#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/CBError.h"
#include "platform/bluetooth/bluez/BluezBackend.h"
#include "platform/bluetooth/bluez/BluezErrors.h"
#include "platform/bluetooth/bluez/BluezWriteChannel.h"
#include "platform/foundation/VirtualClock.h"
#include "tests/platform/bluetooth/BluetoothRecorder.h"
#include "tests/platform/bluetooth/bluez/ScriptedBluezBus.h"

namespace platform::testing {
namespace {

using namespace std::chrono_literals;

const std::string kAdapterPath = "/org/bluez/hci0";
const std::string kChipPath = kAdapterPath + "/dev_AA_BB_CC_DD_EE_01";
const std::string kOtherPath = kAdapterPath + "/dev_AA_BB_CC_DD_EE_02";
const std::string kServicePath = kChipPath + "/service0010";
const std::string kFFF1 = kServicePath + "/char0011";
const std::string kFFF2 = kServicePath + "/char0013";
const std::string kFFF3 = kServicePath + "/char0015";
const std::string kBridgeService = "0000fff0-0000-1000-8000-00805f9b34fb";

BluezInterfaces device(const std::string& address, const std::string& name,
                       std::vector<std::string> uuids) {
  return {{"org.bluez.Device1",
           {{"Address", address},
            {"Name", name},
            {"Adapter", kAdapterPath},
            {"UUIDs", std::move(uuids)},
            {"Connected", false},
            {"ServicesResolved", false}}}};
}

BluezInterfaces characteristic(const std::string& uuid, std::vector<std::string> flags) {
  return {{"org.bluez.GattCharacteristic1",
           {{"UUID", uuid}, {"Service", kServicePath}, {"Flags", std::move(flags)}}}};
}

BluezObjectMap bridgeObjects() {
  return {
      {kAdapterPath,
       {{"org.bluez.Adapter1",
         {{"Powered", true}, {"Address", std::string("00:11:22:33:44:55")}}}}},
      {kChipPath, device("AA:BB:CC:DD:EE:01", "BX726-1", {kBridgeService})},
      {kServicePath,
       {{"org.bluez.GattService1", {{"UUID", kBridgeService}, {"Device", kChipPath}}}}},
      {kFFF1, characteristic("0000fff1-0000-1000-8000-00805f9b34fb", {"notify"})},
      {kFFF2,
       characteristic("0000fff2-0000-1000-8000-00805f9b34fb", {"write-without-response", "write"})},
      {kFFF3, characteristic("0000fff3-0000-1000-8000-00805f9b34fb", {"read", "notify", "write"})},
  };
}

// A central on the BlueZ backend over a scripted bus, on virtual time.
class BluezBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script->loop = &loop;
    backend = BluezBackend::create(loop, std::make_unique<ScriptedBluezBus>(script));
    recorder->loop = &loop;
    central = std::make_unique<CBCentralManager>(
        recorder, CBOptions{{CBCentralManagerOptionShowPowerAlertKey, false}}, backend);
  }
  void TearDown() override { EXPECT_FALSE(recorder->offLoopThread); }

  void settle() { loop.runFor(10ms); }
  // Tells the backend the daemon is there with the bridge's objects.
  void daemonUp(BluezObjectMap objects = bridgeObjects()) {
    script->observer->bluezPresenceChanged(true);
    BluezReply reply;
    reply.objects = std::move(objects);
    script->answer("GetManagedObjects", std::move(reply));
    settle();
  }
  void changed(const std::string& path, const std::string& interface,
               const BluezProperties& properties,
               const std::vector<std::string>& invalidated = {}) {
    script->observer->bluezPropertiesChanged(path, interface, properties, invalidated);
    settle();
  }
  std::vector<std::string> take() { return std::exchange(recorder->events, {}); }

  std::shared_ptr<CBPeripheral> connectChip() {
    daemonUp();
    take();
    auto found = central->retrievePeripheralsWithIdentifiers(
        {BluezBackend::identifierForAddress("AA:BB:CC:DD:EE:01")});
    EXPECT_EQ(found.size(), 1u);
    auto p = found.at(0);
    p->setDelegate(recorder);
    central->connectPeripheral(p);
    script->answer("Connect");
    changed(kChipPath, "org.bluez.Device1", {{"Connected", true}});
    EXPECT_EQ(take(), std::vector<std::string>{"connect BX726-1"});
    return p;
  }
  void discoverAll(const std::shared_ptr<CBPeripheral>& p) {
    p->discoverServices(std::nullopt);
    changed(kChipPath, "org.bluez.Device1", {{"ServicesResolved", true}});
    ASSERT_EQ(p->services().size(), 1u);
    p->discoverCharacteristics(std::nullopt, p->services()[0]);
    settle();
    take();
  }
  std::shared_ptr<CBCharacteristic> find(const std::shared_ptr<CBPeripheral>& p, const char* uuid) {
    for (const auto& c : p->services().at(0)->characteristics()) {
      if (c->UUID() == CBUUID::UUIDWithString(uuid)) {
        return c;
      }
    }
    return nullptr;
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  RunLoop loop{clock};
  std::shared_ptr<ScriptedBluezBus::Script> script = std::make_shared<ScriptedBluezBus::Script>();
  std::shared_ptr<BluezBackend> backend;
  std::shared_ptr<BluetoothRecorder> recorder = std::make_shared<BluetoothRecorder>();
  std::unique_ptr<CBCentralManager> central;
};

TEST_F(BluezBackendTest, StateFollowsTheDaemonAndTheAdapterPower) {
  script->observer->bluezPresenceChanged(false);
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"state 2"});  // no daemon: unsupported
  daemonUp();
  EXPECT_EQ(take(), std::vector<std::string>{"state 5"});
  changed(kAdapterPath, "org.bluez.Adapter1", {{"Powered", false}});
  EXPECT_EQ(take(), std::vector<std::string>{"state 4"});
  changed(kAdapterPath, "org.bluez.Adapter1", {{"Powered", true}});
  EXPECT_EQ(take(), std::vector<std::string>{"state 5"});
  // A restart: resetting until the objects are read again.
  script->observer->bluezPresenceChanged(false);
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"state 1"});
  daemonUp();
  EXPECT_EQ(take(), std::vector<std::string>{"state 5"});
  // A daemon without adapters.
  script->observer->bluezPresenceChanged(false);
  daemonUp({});
  EXPECT_EQ(take(), (std::vector<std::string>{"state 1", "state 2"}));
}

TEST_F(BluezBackendTest, ADaemonThatCannotListItsObjectsLeavesBluetoothUnsupported) {
  script->observer->bluezPresenceChanged(true);
  script->fail("GetManagedObjects", {"org.freedesktop.DBus.Error.AccessDenied", "no"});
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"state 2"});
}

TEST_F(BluezBackendTest, ScanFiltersOnTheDaemonAndAgainHereAndReportsNewDevicesAndChanges) {
  daemonUp();
  take();
  central->scanForPeripheralsWithServices(std::vector{CBUUID::UUIDWithString("FFF0")});
  auto filter = script->take("SetDiscoveryFilter");
  ASSERT_EQ(filter.call.arguments.size(), 1u);
  const auto& options = std::get<BluezProperties>(filter.call.arguments[0]);
  EXPECT_EQ(options.at("Transport"), BluezValue(std::string("le")));
  EXPECT_EQ(options.at("DuplicateData"), BluezValue(true));
  EXPECT_EQ(options.at("UUIDs"), BluezValue(std::vector<std::string>{kBridgeService}));
  EXPECT_FALSE(script->has("StartDiscovery"));  // only once the filter is set
  filter.reply(std::nullopt, {});
  script->answer("StartDiscovery");

  changed(kChipPath, "org.bluez.Device1", {{"RSSI", std::int64_t{-50}}});
  EXPECT_EQ(take(), std::vector<std::string>{"discover BX726-1 -50"});
  // Another program's filter lets other devices through; ours does not.
  auto other = device("AA:BB:CC:DD:EE:02", "HR", {"0000180d-0000-1000-8000-00805f9b34fb"});
  other["org.bluez.Device1"]["RSSI"] = std::int64_t{-70};
  script->observer->bluezInterfacesAdded(kOtherPath, other);
  settle();
  EXPECT_TRUE(take().empty());
  changed(kChipPath, "org.bluez.Device1",
          {{"ManufacturerData", std::map<std::uint16_t, ByteData>{{0x004C, {1, 2}}}}});
  changed(kChipPath, "org.bluez.Device1", {{"Paired", false}});  // not an advertisement
  EXPECT_EQ(take(), std::vector<std::string>{"discover BX726-1 -50"});

  central->stopScan();
  script->answer("StopDiscovery");
  changed(kChipPath, "org.bluez.Device1", {{"RSSI", std::int64_t{-45}}});
  EXPECT_TRUE(take().empty());
}

TEST_F(BluezBackendTest, ConnectingReportsSuccessFailureAndCancelledAttempts) {
  daemonUp();
  take();
  auto p = central->retrievePeripheralsWithIdentifiers(
      {BluezBackend::identifierForAddress("aa:bb:cc:dd:ee:01")})[0];
  struct Case {
    std::optional<BluezError> reply;
    bool cancel;
    std::string event;
  };
  const Case cases[] = {
      {BluezError{"org.bluez.Error.Failed", "le-connection-abort-by-remote"}, false,
       "fail BX726-1 error CBErrorDomain 10"},
      {BluezError{"org.bluez.Error.Failed", "br-connection-canceled"}, true, "disconnect BX726-1"},
      {std::nullopt, false, "connect BX726-1"},
  };
  for (const Case& c : cases) {
    central->connectPeripheral(p);
    if (c.cancel) {
      central->cancelPeripheralConnection(p);
      script->answer("Disconnect");
    }
    auto connect = script->take("Connect");
    connect.reply(c.reply, {});
    settle();
    EXPECT_EQ(take(), std::vector<std::string>{c.event});
  }
  // A link that ends by itself is a link loss.
  changed(kChipPath, "org.bluez.Device1", {{"Connected", false}});
  EXPECT_EQ(take(), std::vector<std::string>{"disconnect BX726-1 error CBErrorDomain 7"});
}

TEST_F(BluezBackendTest, ServicesWaitForResolutionAndFlagsBecomeProperties) {
  auto p = connectChip();
  p->discoverServices(std::nullopt);
  settle();
  EXPECT_TRUE(take().empty());
  changed(kChipPath, "org.bluez.Device1", {{"ServicesResolved", true}});
  EXPECT_EQ(take(), std::vector<std::string>{"services FFF0"});
  EXPECT_EQ(p->services()[0]->handle(), 0x10);
  p->discoverCharacteristics(std::nullopt, p->services()[0]);
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"characteristics FFF0: FFF1 FFF2 FFF3"});
  EXPECT_EQ(find(p, "FFF1")->properties(), CBCharacteristicPropertyNotify);
  EXPECT_EQ(find(p, "FFF2")->properties(),
            CBCharacteristicPropertyWrite | CBCharacteristicPropertyWriteWithoutResponse);
  EXPECT_EQ(find(p, "FFF3")->properties(), CBCharacteristicPropertyRead |
                                               CBCharacteristicPropertyNotify |
                                               CBCharacteristicPropertyWrite);
  EXPECT_EQ(script->take("AcquireWrite").call.path, kFFF2);
}

TEST_F(BluezBackendTest, WritesWithResponseGoOneAtATimePerCharacteristic) {
  auto p = connectChip();
  discoverAll(p);
  auto fff3 = find(p, "FFF3");
  p->writeValue({1}, fff3, CBCharacteristicWriteType::withResponse);
  p->writeValue({2}, fff3, CBCharacteristicWriteType::withResponse);
  settle();
  auto first = script->take("WriteValue");
  EXPECT_FALSE(script->has("WriteValue"));
  EXPECT_EQ(std::get<ByteData>(first.call.arguments[0]), ByteData{1});
  EXPECT_EQ(std::get<BluezProperties>(first.call.arguments[1]).at("type"),
            BluezValue(std::string("request")));
  first.reply(std::nullopt, {});
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"written FFF3"});
  script->fail("WriteValue", {"org.bluez.Error.NotPermitted", "Write not permitted"});
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"written FFF3 error CBATTErrorDomain 3"});
}

TEST_F(BluezBackendTest, WritesWithoutResponseFallBackToCommandsWithReadinessAndLength) {
  auto p = connectChip();
  discoverAll(p);
  EXPECT_EQ(p->maximumWriteValueLengthForType(CBCharacteristicWriteType::withoutResponse), 20u);
  script->fail("AcquireWrite", {"org.bluez.Error.NotSupported", "Not supported"});
  changed(kFFF2, "org.bluez.GattCharacteristic1", {{"MTU", std::int64_t{247}}});
  EXPECT_EQ(p->maximumWriteValueLengthForType(CBCharacteristicWriteType::withoutResponse), 244u);

  auto fff2 = find(p, "FFF2");
  int written = 0;
  while (p->canSendWriteWithoutResponse() && written < 20) {
    p->writeValue({static_cast<std::uint8_t>(written++)}, fff2,
                  CBCharacteristicWriteType::withoutResponse);
    settle();
  }
  // Four commands in flight and four more waiting.
  EXPECT_EQ(written, 8);
  EXPECT_EQ(script->calls.size(), 4u);
  EXPECT_EQ(std::get<BluezProperties>(script->calls.front().call.arguments[1]).at("type"),
            BluezValue(std::string("command")));
  script->answer("WriteValue");
  settle();
  EXPECT_EQ(recorder->readyReports, 1);
  EXPECT_TRUE(p->canSendWriteWithoutResponse());
}

// The daemon keeps no order between commands (or the socket) and requests, so a request waits
// until the writes without response made before it have left.
TEST_F(BluezBackendTest, ARequestNeverOvertakesEarlierWritesWithoutResponse) {
  auto p = connectChip();
  discoverAll(p);
  script->fail("AcquireWrite", {"org.bluez.Error.NotSupported", "Not supported"});
  auto fff2 = find(p, "FFF2");
  for (std::uint8_t i = 0; i < 8; ++i) {
    p->writeValue({i}, fff2, CBCharacteristicWriteType::withoutResponse);
  }
  p->writeValue({0xAC}, fff2, CBCharacteristicWriteType::withResponse);
  settle();
  ASSERT_EQ(script->calls.size(), 4u) << "four commands in flight, four and the request waiting";
  std::vector<ByteData> sent;
  while (!script->calls.empty()) {
    auto call = script->take("WriteValue");
    sent.push_back(std::get<ByteData>(call.call.arguments[0]));
    call.reply(std::nullopt, {});
    settle();
  }
  EXPECT_EQ(sent, (std::vector<ByteData>{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {0xAC}}));
}

TEST_F(BluezBackendTest, NotificationsReadsAndSignalStrength) {
  central->scanForPeripheralsWithServices(std::nullopt);
  auto p = connectChip();
  discoverAll(p);
  p->setNotifyValue(true, find(p, "FFF1"));
  script->answer("StartNotify");
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"notify FFF1 on"});
  changed(kFFF1, "org.bluez.GattCharacteristic1", {{"Value", ByteData{0xAB}}});
  changed(kFFF3, "org.bluez.GattCharacteristic1", {{"Value", ByteData{0xCD}}});  // not subscribed
  EXPECT_EQ(recorder->values, std::vector<ByteData>{{0xAB}});
  EXPECT_TRUE(take().empty());

  p->readValueForCharacteristic(find(p, "FFF3"));
  BluezReply value;
  value.bytes = {1, 2};
  script->answer("ReadValue", std::move(value));
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"value FFF3 0102"});

  p->readRSSI();
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"rssi 0 error CBErrorDomain 0"});  // never advertised
  changed(kChipPath, "org.bluez.Device1", {{"RSSI", std::int64_t{-61}}});
  changed(kChipPath, "org.bluez.Device1", {}, {"RSSI"});
  p->readRSSI();
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"rssi -61"});  // the last one advertised
}

TEST_F(BluezBackendTest, PropertiesOfUnexpectedTypesAreIgnored) {
  auto objects = bridgeObjects();
  objects[kAdapterPath]["org.bluez.Adapter1"]["Powered"] = std::string("yes");
  objects[kFFF2]["org.bluez.GattCharacteristic1"]["Flags"] = true;
  objects[kFFF3]["org.bluez.GattCharacteristic1"].erase("UUID");
  daemonUp(objects);
  EXPECT_EQ(take(), std::vector<std::string>{"state 4"});
  changed(kAdapterPath, "org.bluez.Adapter1", {{"Powered", true}});
  take();
  auto p = central->retrievePeripheralsWithIdentifiers(
      {BluezBackend::identifierForAddress("AA:BB:CC:DD:EE:01")})[0];
  p->setDelegate(recorder);
  central->connectPeripheral(p);
  script->answer("Connect");
  settle();
  discoverAll(p);
  const auto& characteristics = p->services()[0]->characteristics();
  ASSERT_EQ(characteristics.size(), 2u);  // FFF3 without an identifier is left out
  EXPECT_EQ(find(p, "FFF2")->properties(), 0u);
  changed(kChipPath, "org.bluez.Device1", {{"RSSI", std::string("strong")}});
  EXPECT_TRUE(take().empty());
}

TEST(BluezErrors, NamesMapToOurErrorValues) {
  const std::tuple<std::string, std::string, std::string, std::int64_t> cases[] = {
      {"org.bluez.Error.NotPermitted", "Read not permitted", CBATTErrorDomain, 2},
      {"org.bluez.Error.NotPermitted", "Write not permitted", CBATTErrorDomain, 3},
      {"org.bluez.Error.NotSupported", "", CBATTErrorDomain, 6},
      {"org.bluez.Error.NotAuthorized", "", CBATTErrorDomain, 8},
      {"org.bluez.Error.InvalidValueLength", "", CBATTErrorDomain, 13},
      {"org.bluez.Error.InProgress", "In Progress", CBATTErrorDomain, 14},
      {"org.bluez.Error.NotConnected", "", CBErrorDomain, 3},
      {"org.bluez.Error.Failed", "br-connection-canceled", CBErrorDomain, 5},
      {"org.bluez.Error.Failed", "le-connection-abort-by-remote", CBErrorDomain, 10},
      {"org.bluez.Error.Failed", "Operation failed", CBErrorDomain, 0},
      {"org.freedesktop.DBus.Error.NoReply", "", CBErrorDomain, 6},
      {"org.freedesktop.DBus.Error.UnknownObject", "", CBErrorDomain, 2},
      {"com.example.Strange", "?", CBErrorDomain, 0},
  };
  for (const auto& [name, message, domain, code] : cases) {
    const NSError error = errorFromBluez({name, message});
    EXPECT_EQ(error.domain, domain) << name << " " << message;
    EXPECT_EQ(error.code, code) << name << " " << message;
    EXPECT_FALSE(error.message().empty()) << name;
  }
}

// The socket path, on real time: a socket whose buffer fills answers EAGAIN.
TEST(BluezWriteChannel, SocketFullMeansNotReadyAndWritableAgainMeansAReadyReport) {
  RunLoop loop(std::make_shared<SystemClock>());
  std::array<int, 2> pair{};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair.data()), 0);
  FileDescriptor far(pair[1]);
  const int size = 4096;
  ASSERT_EQ(::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
  int commands = 0;
  int ready = 0;
  auto channel = std::make_shared<BluezWriteChannel>(
      loop,
      [&](const ByteData&, const std::function<void()>& done) {
        ++commands;
        done();
      },
      [&] { ++ready; });
  channel->setSocket(FileDescriptor(pair[0]));
  const ByteData packet(200, 0x55);
  int sent = 0;
  while (channel->canSend() && sent < 10000) {
    channel->write(packet);
    ++sent;
    loop.runFor(0ms);
  }
  ASSERT_FALSE(channel->canSend());
  EXPECT_EQ(commands, 0);
  std::array<std::uint8_t, 512> buffer{};
  int received = 0;
  EXPECT_TRUE(loop.runUntil(
      [&] {
        while (::recv(far.get(), buffer.data(), buffer.size(), MSG_DONTWAIT) == 200) {
          ++received;
        }
        return ready == 1 && channel->canSend();
      },
      5s));
  EXPECT_TRUE(loop.runUntil(
      [&] {
        while (::recv(far.get(), buffer.data(), buffer.size(), MSG_DONTWAIT) == 200) {
          ++received;
        }
        return received == sent;
      },
      5s));
  // A socket closed at the far end sends the rest as commands.
  far = FileDescriptor();
  channel->write(packet);
  EXPECT_TRUE(loop.runUntil([&] { return commands == 1; }, 5s));
  EXPECT_FALSE(channel->hasSocket());
}

}  // namespace
}  // namespace platform::testing
