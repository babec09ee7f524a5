/*
 * Runs a CBCentralManager on the BlueZ backend with a scripted bus in place of the daemon, and
 * checks both the calls that reach the bus and the events that reach the delegate. A test plays
 * the daemon in two ways: it signals changes through script->observer, and it answers or fails the
 * calls waiting in the script. Delegate events collect as strings in the recorder; take() hands
 * them over and empties the list, so a check sees what came since the one before. Work put off to
 * the loop happens in settle(). The last two tests check the error mapping and the write channel
 * without a central.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <thread>

#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/CBError.h"
#include "platform/bluetooth/bluez/BluezBackend.h"
#include "platform/bluetooth/bluez/BluezWriteChannel.h"
#include "platform/bluetooth/bluez/internal/BluezErrors.h"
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

// A Device1 object as it stands before any link: not connected and with its services unresolved.
// It has no RSSI, so a test that needs a signal strength adds one itself.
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

// The characteristic belongs to kServicePath whatever its UUID. The flags are the daemon's own
// strings, which the backend turns into property bits.
BluezInterfaces characteristic(const std::string& uuid, std::vector<std::string> flags) {
  return {{"org.bluez.GattCharacteristic1",
           {{"UUID", uuid}, {"Service", kServicePath}, {"Flags", std::move(flags)}}}};
}

// The bridge as a new process finds it while the chip is not connected: no MTU property.
BluezObjectMap bridgeObjects(std::vector<std::string> fff2Flags = {"write-without-response",
                                                                   "write"}) {
  // The map is flat, and the tree is in the properties: a characteristic names its service, the
  // service its device and the device its adapter, each by object path. A path changed in one
  // place has to be changed in the other.
  return {
      {kAdapterPath,
       {{"org.bluez.Adapter1",
         {{"Powered", true}, {"Address", std::string("00:11:22:33:44:55")}}}}},
      {kChipPath, device("AA:BB:CC:DD:EE:01", "BX726-1", {kBridgeService})},
      {kServicePath,
       {{"org.bluez.GattService1", {{"UUID", kBridgeService}, {"Device", kChipPath}}}}},
      {kFFF1, characteristic("0000fff1-0000-1000-8000-00805f9b34fb", {"notify"})},
      {kFFF2, characteristic("0000fff2-0000-1000-8000-00805f9b34fb", std::move(fff2Flags))},
      {kFFF3, characteristic("0000fff3-0000-1000-8000-00805f9b34fb", {"read", "notify", "write"})},
  };
}

// The second argument of WriteValue is its options, where type is "command" for a write without
// response and "request" for one with. A call of another shape makes at() or std::get throw, which
// fails the test.
std::string typeOf(const ScriptedBluezBus::Pending& call) {
  const auto& options = std::get<BluezProperties>(call.call.arguments.at(1));
  return std::get<std::string>(options.at("type"));
}

// A central on the BlueZ backend over a scripted bus, on virtual time (or real time, where a
// socket joins the loop).
class BluezBackendTest : public ::testing::Test {
 protected:
  explicit BluezBackendTest(std::shared_ptr<Clock> time = std::make_shared<VirtualClock>())
      : clock(std::move(time)) {}
  void SetUp() override {
    // The bus itself is moved into the backend, so the shared script is what the test keeps for
    // answering calls and sending signals.
    script->loop = &loop;
    backend = BluezBackend::create(loop, std::make_unique<ScriptedBluezBus>(script));
    recorder->loop = &loop;
    central = std::make_unique<CBCentralManager>(
        recorder, CBOptions{{CBCentralManagerOptionShowPowerAlertKey, false}}, backend);
  }
  // Runs after every test on this fixture, so each of them checks this flag too, whatever else it
  // is about.
  void TearDown() override { EXPECT_FALSE(recorder->offLoopThread); }

  void settle() { loop.runFor(10ms); }
  // Tells the backend the daemon is there with the bridge's objects.
  void daemonUp(BluezObjectMap objects = bridgeObjects()) {
    // Presence has to come first: it is what makes the backend ask for the object list that is
    // answered below.
    script->observer->bluezPresenceChanged(true);
    BluezReply reply;
    reply.objects = std::move(objects);
    script->answer("GetManagedObjects", std::move(reply));
    settle();
  }
  // The invalidated names are properties that changed without a new value being sent, as in the
  // D-Bus PropertiesChanged signal. The loop has run by the time this returns, so the resulting
  // events can be taken straight away.
  void changed(const std::string& path, const std::string& interface,
               const BluezProperties& properties,
               const std::vector<std::string>& invalidated = {}) {
    script->observer->bluezPropertiesChanged(path, interface, properties, invalidated);
    settle();
  }
  std::vector<std::string> take() { return std::exchange(recorder->events, {}); }

  // Takes the way of an app that already knows the chip: retrieve by identifier, set the delegate,
  // connect. No scan is needed, because the identifier is computed from the address. The events of
  // daemonUp() are dropped first, since connectAgain() accepts exactly one event.
  std::shared_ptr<CBPeripheral> connectChip(BluezObjectMap objects = bridgeObjects()) {
    daemonUp(std::move(objects));
    take();
    auto found = central->retrievePeripheralsWithIdentifiers(
        {BluezBackend::identifierForAddress("AA:BB:CC:DD:EE:01")});
    EXPECT_EQ(found.size(), 1u);
    auto p = found.at(0);
    p->setDelegate(recorder);
    connectAgain(p);
    return p;
  }
  // Needs a disconnected peripheral and no untaken events. The link is announced twice, by the
  // answer to Connect and by the Connected property, and must still be reported once; a second
  // connect event would fail the check here.
  void connectAgain(const std::shared_ptr<CBPeripheral>& p) {
    central->connectPeripheral(p);
    script->answer("Connect");
    changed(kChipPath, "org.bluez.Device1", {{"Connected", true}});
    EXPECT_EQ(take(), std::vector<std::string>{"connect BX726-1"});
  }
  // The daemon's object list as it stands once the link's services are resolved: the bridge's
  // objects, each characteristic stating the MTU of this link.
  static BluezObjectMap linkObjects(std::int64_t mtu, BluezObjectMap objects = bridgeObjects()) {
    // Indexing inserts a path that is missing, so the objects passed in should already hold all
    // three characteristics. Otherwise one would appear with an MTU and nothing else.
    for (const auto& path : {kFFF1, kFFF2, kFFF3}) {
      objects[path]["org.bluez.GattCharacteristic1"]["MTU"] = mtu;
    }
    objects[kChipPath]["org.bluez.Device1"]["Connected"] = true;
    objects[kChipPath]["org.bluez.Device1"]["ServicesResolved"] = true;
    return objects;
  }
  // Answers the backend's reading of the daemon's objects.
  void answerObjects(BluezObjectMap objects) {
    // Taken by hand instead of through script->answer(), so that the path of the call can be
    // checked before the reply goes out.
    auto read = script->take("GetManagedObjects");
    EXPECT_EQ(read.call.path, "/");
    BluezReply reply;
    reply.objects = std::move(objects);
    read.reply(std::nullopt, std::move(reply));
    settle();
  }
  // ServicesResolved, and the daemon's objects when the backend reads them again.
  void resolve(std::int64_t mtu, BluezObjectMap objects = bridgeObjects()) {
    // The order matters: ServicesResolved is what makes the backend read the objects again, and
    // answerObjects() needs that call to be waiting.
    changed(kChipPath, "org.bluez.Device1", {{"ServicesResolved", true}});
    answerObjects(linkObjects(mtu, std::move(objects)));
  }
  // Expects a connected peripheral whose services are not yet resolved, and leaves it with its
  // service and characteristics known and no events waiting. The discovery is asked for before
  // ServicesResolved arrives, so the resolution is what completes it. The ASSERT ends only this
  // helper, not the test that called it.
  void discoverAll(const std::shared_ptr<CBPeripheral>& p, std::int64_t mtu = 247,
                   BluezObjectMap objects = bridgeObjects()) {
    p->discoverServices(std::nullopt);
    resolve(mtu, std::move(objects));
    ASSERT_EQ(p->services().size(), 1u);
    p->discoverCharacteristics(std::nullopt, p->services()[0]);
    settle();
    take();
  }
  // Looks in the first service only, which is enough for the bridge. Gives null for an unknown
  // UUID, and at(0) throws if the services have not been discovered.
  std::shared_ptr<CBCharacteristic> find(const std::shared_ptr<CBPeripheral>& p, const char* uuid) {
    for (const auto& c : p->services().at(0)->characteristics()) {
      if (c->UUID() == CBUUID::UUIDWithString(uuid)) {
        return c;
      }
    }
    return nullptr;
  }
  // The longest write without response is the ATT MTU less 3 bytes of header: 247 gives 244 and
  // 185 gives 182. Where no MTU is known, the expected 20 comes from the default MTU of 23.
  std::size_t limit(const std::shared_ptr<CBPeripheral>& p) {
    return p->maximumWriteValueLengthForType(CBCharacteristicWriteType::withoutResponse);
  }

  // Must stay declared before loop, whose initialiser uses it: members are built in the order of
  // their declaration.
  std::shared_ptr<Clock> clock;
  RunLoop loop{clock};
  std::shared_ptr<ScriptedBluezBus::Script> script = std::make_shared<ScriptedBluezBus::Script>();
  std::shared_ptr<BluezBackend> backend;
  std::shared_ptr<BluetoothRecorder> recorder = std::make_shared<BluetoothRecorder>();
  std::unique_ptr<CBCentralManager> central;
};

// The numbers are those of CoreBluetooth's manager states: 1 resetting, 2 unsupported, 4 powered
// off, 5 powered on.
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
  // The same signal gave state 2 at the start of the test, when no daemon had been seen yet. After
  // one has been there, its absence gives 1.
  EXPECT_EQ(take(), std::vector<std::string>{"state 1"});
  daemonUp();
  EXPECT_EQ(take(), std::vector<std::string>{"state 5"});
  // A daemon without adapters.
  script->observer->bluezPresenceChanged(false);
  daemonUp({});
  // The loss and the return come without settling or taking events in between, and the reset is
  // still reported on its own before the empty object list gives unsupported.
  EXPECT_EQ(take(), (std::vector<std::string>{"state 1", "state 2"}));
}

// The daemon is present here but refuses the caller. The state must come out the same as with no
// daemon at all, so that an app is not left waiting for a first state.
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
  // The short FFF0 reaches the daemon as the full 128-bit string, the form in which devices list
  // their UUIDs.
  EXPECT_EQ(options.at("UUIDs"), BluezValue(std::vector<std::string>{kBridgeService}));
  EXPECT_FALSE(script->has("StartDiscovery"));  // only once the filter is set
  filter.reply(std::nullopt, {});
  script->answer("StartDiscovery");

  // The chip was in the object list before the scan began, so a property change is what reports it
  // here, not an added object.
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
  // Two changes but one event: manufacturer data counts as an advertisement and is reported with
  // the RSSI remembered from before, while Paired does not count.
  EXPECT_EQ(take(), std::vector<std::string>{"discover BX726-1 -50"});

  central->stopScan();
  script->answer("StopDiscovery");
  // The daemon may go on signalling after the stop. With no scan running, the change must not
  // reach the delegate.
  changed(kChipPath, "org.bluez.Device1", {{"RSSI", std::int64_t{-45}}});
  EXPECT_TRUE(take().empty());
}

TEST_F(BluezBackendTest, ADiscoveryTheDaemonRefusesEndsTheScanWithItsError) {
  daemonUp();
  take();
  central->scanForPeripheralsWithServices(std::nullopt);
  script->answer("SetDiscoveryFilter");
  // What 5.66 answers when the controller would not start discovering.
  script->fail("StartDiscovery", {"org.bluez.Error.InProgress", "Operation already in progress"});
  // The reason is there as soon as the scan is gone: a caller waiting for the scan to end reads
  // it then.
  EXPECT_FALSE(central->isScanning());
  // An ASSERT, because the next check dereferences the error.
  ASSERT_TRUE(central->scanError());
  EXPECT_EQ(central->scanError()->message(), "Operation already in progress");
  // A new scan asks the daemon again.
  central->scanForPeripheralsWithServices(std::nullopt);
  // Starting the new scan clears the old error at once, before the daemon has answered anything.
  EXPECT_FALSE(central->scanError());
  EXPECT_TRUE(script->has("SetDiscoveryFilter"));
}

TEST_F(BluezBackendTest, ConnectingReportsSuccessFailureAndCancelledAttempts) {
  daemonUp();
  take();
  // The address is in lower case here and in upper case in the object list: the identifier must
  // not depend on the case.
  auto p = central->retrievePeripheralsWithIdentifiers(
      {BluezBackend::identifierForAddress("aa:bb:cc:dd:ee:01")})[0];
  // The reply is the error Connect is answered with, or nothing for success. With cancel set, the
  // central gives up before that answer arrives.
  struct Case {
    std::optional<BluezError> reply;
    bool cancel;
    std::string event;
  };
  // The rows share one peripheral, so their order matters: the first two leave it disconnected for
  // the next, and the last one leaves up the link that is lost after the loop.
  const Case cases[] = {
      // What 5.66 answers when the ATT channel could not be set up.
      {BluezError{"org.bluez.Error.Failed", "le-connection-abort-by-local"}, false,
       "fail BX726-1 error CBErrorDomain 10"},
      {BluezError{"org.bluez.Error.Failed", "br-connection-canceled"}, true, "disconnect BX726-1"},
      {std::nullopt, false, "connect BX726-1"},
  };
  for (const Case& c : cases) {
    central->connectPeripheral(p);
    if (c.cancel) {
      central->cancelPeripheralConnection(p);
      // Disconnect is answered while Connect is still open, and Connect then fails. Since the
      // central asked for this, the app hears a plain disconnect without an error, not a failed
      // connection.
      script->answer("Disconnect");
    }
    auto connect = script->take("Connect");
    connect.reply(c.reply, {});
    settle();
    EXPECT_EQ(take(), std::vector<std::string>{c.event});
  }
  // A link that ends by itself is a link loss.
  changed(kChipPath, "org.bluez.Device1", {{"Connected", false}});
  // CoreBluetooth's code 7 says the peripheral disconnected. Nobody asked for this end, so it
  // carries an error, unlike the cancelled attempt above.
  EXPECT_EQ(take(), std::vector<std::string>{"disconnect BX726-1 error CBErrorDomain 7"});
}

// A central that gives up on an attempt the daemon has already failed hears of its end: a
// Connect that failed, a device the daemon had forgotten before (it removes an unpaired one
// after a failed or cancelled attempt, until a scan finds it again), or one it drops during the
// attempt, before it answers Connect.
TEST_F(BluezBackendTest, CancellingAFailedAttemptReportsItsEnd) {
  daemonUp();
  take();
  auto p = central->retrievePeripheralsWithIdentifiers(
      {BluezBackend::identifierForAddress("AA:BB:CC:DD:EE:01")})[0];
  // Puts the device back for the next round. After the plain failed round it was never removed, so
  // there this signals an object the backend already knows.
  const auto restore = [&] {
    script->observer->bluezInterfacesAdded(kChipPath, bridgeObjects().at(kChipPath));
  };
  enum class Case { failed, forgotten, droppedFirst };
  for (const Case c : {Case::failed, Case::forgotten, Case::droppedFirst}) {
    SCOPED_TRACE(static_cast<int>(c));
    // In CoreBluetooth's numbering 12 is an unknown device and 10 a failed connection. Only the
    // device that was gone before the attempt gives 12; one dropped during the attempt still
    // counts as a failed connection.
    const std::string code = c == Case::forgotten ? "12" : "10";
    if (c == Case::forgotten) {
      script->observer->bluezInterfacesRemoved(kChipPath, {"org.bluez.Device1"});
    }
    central->connectPeripheral(p);
    if (c == Case::droppedFirst) {
      script->observer->bluezInterfacesRemoved(kChipPath, {"org.bluez.Device1"});
    }
    // The forgotten round answers no Connect, so its failure has to come without a reply from the
    // daemon.
    if (c != Case::forgotten) {
      script->fail("Connect", {"org.bluez.Error.Failed", "le-connection-abort-by-local"});
    }
    settle();
    EXPECT_EQ(take(), std::vector<std::string>{"fail BX726-1 error CBErrorDomain " + code});
    // The attempt is already over and reported as failed, yet the cancel still gets a disconnect
    // event of its own, with the code of the failure repeated. An app that waits for that event
    // after cancelling would otherwise wait forever.
    central->cancelPeripheralConnection(p);
    settle();
    EXPECT_EQ(take(), std::vector<std::string>{"disconnect BX726-1 error CBErrorDomain " + code});
    EXPECT_FALSE(script->has("Disconnect")) << "nothing is left to disconnect";
    central->cancelPeripheralConnection(p);
    settle();
    EXPECT_TRUE(take().empty()) << "reported once";
    restore();
  }
}

TEST_F(BluezBackendTest, ServicesWaitForResolutionAndTheLinksMTUAndFlagsBecomeProperties) {
  auto p = connectChip();
  p->discoverServices(std::nullopt);
  settle();
  EXPECT_TRUE(take().empty());
  changed(kChipPath, "org.bluez.Device1", {{"ServicesResolved", true}});
  EXPECT_TRUE(take().empty()) << "reported before the MTU was read";
  answerObjects(linkObjects(247));
  EXPECT_EQ(take(), std::vector<std::string>{"services FFF0"});
  // The object list has no property for the handle; it comes from the hexadecimal digits at the
  // end of the path, service0010.
  EXPECT_EQ(p->services()[0]->handle(), 0x10);
  EXPECT_EQ(limit(p), 244u);
  p->discoverCharacteristics(std::nullopt, p->services()[0]);
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"characteristics FFF0: FFF1 FFF2 FFF3"});
  EXPECT_EQ(find(p, "FFF1")->properties(), CBCharacteristicPropertyNotify);
  EXPECT_EQ(find(p, "FFF2")->properties(),
            CBCharacteristicPropertyWrite | CBCharacteristicPropertyWriteWithoutResponse);
  EXPECT_EQ(find(p, "FFF3")->properties(), CBCharacteristicPropertyRead |
                                               CBCharacteristicPropertyNotify |
                                               CBCharacteristicPropertyWrite);
  // Acquiring FFF2 would lock out its writes with response.
  EXPECT_FALSE(script->has("AcquireWrite"));
}

// The daemon makes the GATT objects before it sets ServicesResolved, but may signal them after
// it: the services are found in its object list all the same.
TEST_F(BluezBackendTest, GattObjectsSignalledAfterServicesResolvedAreFoundAllTheSame) {
  auto known = bridgeObjects();
  // Leaves the adapter and the device itself. The trailing slash matters: the bare prefix would
  // match the device's own path as well and remove it.
  std::erase_if(known, [](const auto& entry) { return entry.first.starts_with(kChipPath + "/"); });
  auto p = connectChip(known);
  p->discoverServices(std::nullopt);
  changed(kChipPath, "org.bluez.Device1",
          {{"ServicesResolved", true},
           {"UUIDs",
            std::vector<std::string>{"00001800-0000-1000-8000-00805f9b34fb", kBridgeService}}});
  EXPECT_TRUE(take().empty());
  answerObjects(linkObjects(247));
  // The device's UUIDs also named 1800, but the list holds no object for it, so FFF0 is the only
  // service reported.
  EXPECT_EQ(take(), std::vector<std::string>{"services FFF0"});
  EXPECT_EQ(limit(p), 244u);
  // Their signals, late, change nothing.
  for (const auto& [path, interfaces] : linkObjects(247)) {
    // The map also holds the adapter and the device; only the objects below the device are
    // signalled late.
    if (path.starts_with(kChipPath + "/")) {
      script->observer->bluezInterfacesAdded(path, interfaces);
    }
  }
  settle();
  p->discoverCharacteristics(std::nullopt, p->services()[0]);
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"characteristics FFF0: FFF1 FFF2 FFF3"});
}

// The daemon states a characteristic's MTU only while connected and signals no change on a
// reconnection, so every link reads it again.
TEST_F(BluezBackendTest, EveryLinkUsesTheMTUOfThatLink) {
  auto p = connectChip();
  discoverAll(p, 247);
  EXPECT_EQ(limit(p), 244u);
  central->cancelPeripheralConnection(p);
  script->answer("Disconnect");
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"disconnect BX726-1"});
  // The daemon's property change follows its answer to Disconnect, and the end has been reported
  // by then. A second report would be caught in connectAgain(), which allows one event only.
  // ServicesResolved must go back to false too, or the next link would have no change to signal.
  changed(kChipPath, "org.bluez.Device1", {{"Connected", false}, {"ServicesResolved", false}});

  connectAgain(p);
  EXPECT_EQ(limit(p), 20u) << "nothing is known of the new link yet";
  discoverAll(p, 185);
  EXPECT_EQ(limit(p), 182u);
  // An exchange later in the link.
  changed(kFFF1, "org.bluez.GattCharacteristic1", {{"MTU", std::int64_t{100}}});
  // The change arrives on FFF1 alone but moves the limit of the whole peripheral: 100 - 3 = 97.
  EXPECT_EQ(limit(p), 97u);
}

TEST_F(BluezBackendTest, WritesWithResponseGoOneAtATimePerCharacteristic) {
  auto p = connectChip();
  discoverAll(p);
  auto fff3 = find(p, "FFF3");
  p->writeValue({1}, fff3, CBCharacteristicWriteType::withResponse);
  p->writeValue({2}, fff3, CBCharacteristicWriteType::withResponse);
  settle();
  auto first = script->take("WriteValue");
  // The first call has been taken out of the script, so any WriteValue found here would be the
  // second write leaving too early.
  EXPECT_FALSE(script->has("WriteValue"));
  EXPECT_EQ(std::get<ByteData>(first.call.arguments[0]), ByteData{1});
  EXPECT_EQ(typeOf(first), "request");
  first.reply(std::nullopt, {});
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"written FFF3"});
  // There is a call to fail only because the answer to the first write let the second one out. ATT
  // error 3 is "write not permitted", and it is reported for this write alone.
  script->fail("WriteValue", {"org.bluez.Error.NotPermitted", "Write not permitted"});
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"written FFF3 error CBATTErrorDomain 3"});
}

// FFF2 takes both kinds, so both are WriteValue calls, in order on the bus. While a request is
// unanswered the daemon refuses every other write to the characteristic (InProgress): the
// writes made after it wait for its answer.
TEST_F(BluezBackendTest, NoWriteLeavesWhileARequestToItsCharacteristicIsUnanswered) {
  auto p = connectChip();
  discoverAll(p);
  auto fff2 = find(p, "FFF2");
  p->writeValue({0}, fff2, CBCharacteristicWriteType::withoutResponse);
  p->writeValue({1}, fff2, CBCharacteristicWriteType::withoutResponse);
  p->writeValue({0xAC}, fff2, CBCharacteristicWriteType::withResponse);
  p->writeValue({2}, fff2, CBCharacteristicWriteType::withoutResponse);
  settle();
  ASSERT_EQ(script->calls.size(), 3u);
  EXPECT_EQ(typeOf(script->calls[0]), "command");
  EXPECT_EQ(typeOf(script->calls[1]), "command");
  EXPECT_EQ(typeOf(script->calls[2]), "request");
  // These two answers go to the commands. The one call then left on the bus is the request, and
  // the write of 2 is still held back behind it.
  script->answer("WriteValue");
  script->answer("WriteValue");
  settle();
  EXPECT_EQ(script->calls.size(), 1u) << "the command after the request waits for its answer";
  script->answer("WriteValue");
  settle();
  // Four writes, of which three have been answered, give one event: writes without response are
  // never reported as written.
  EXPECT_EQ(take(), std::vector<std::string>{"written FFF2"});
  ASSERT_EQ(script->calls.size(), 1u);
  EXPECT_EQ(std::get<ByteData>(script->calls[0].call.arguments[0]), ByteData{2});
}

TEST_F(BluezBackendTest, WritesWithoutResponseAreCommandsWithReadiness) {
  auto p = connectChip();
  discoverAll(p);
  auto fff2 = find(p, "FFF2");
  int written = 0;
  // Nothing is answered inside the loop, so it can only fill up. The bound of 20 merely ends it if
  // readiness never turns false; 8 is the expected count.
  while (p->canSendWriteWithoutResponse() && written < 20) {
    p->writeValue({static_cast<std::uint8_t>(written++)}, fff2,
                  CBCharacteristicWriteType::withoutResponse);
    settle();
  }
  // Four commands in flight and four more waiting.
  EXPECT_EQ(written, 8);
  EXPECT_EQ(script->calls.size(), 4u);
  EXPECT_EQ(typeOf(script->calls.front()), "command");
  script->answer("WriteValue");
  settle();
  // One answer frees one place, and that must give one ready report, not one for each write still
  // waiting.
  EXPECT_EQ(recorder->readyReports, 1);
  EXPECT_TRUE(p->canSendWriteWithoutResponse());
}

// The daemon keeps no order between its calls and the socket, so a request waits until the
// writes without response made before it have left.
TEST_F(BluezBackendTest, ARequestNeverOvertakesEarlierWritesWithoutResponse) {
  auto p = connectChip();
  discoverAll(p);
  auto fff2 = find(p, "FFF2");
  for (std::uint8_t i = 0; i < 8; ++i) {
    p->writeValue({i}, fff2, CBCharacteristicWriteType::withoutResponse);
  }
  p->writeValue({0xAC}, fff2, CBCharacteristicWriteType::withResponse);
  settle();
  ASSERT_EQ(script->calls.size(), 4u) << "four commands in flight, four and the request waiting";
  std::vector<ByteData> sent;
  // Each answer lets a waiting write out while the loop settles, so the script does not run empty
  // until all nine have passed. The order in which they are taken is the order on the bus.
  while (!script->calls.empty()) {
    auto call = script->take("WriteValue");
    sent.push_back(std::get<ByteData>(call.call.arguments[0]));
    call.reply(std::nullopt, {});
    settle();
  }
  EXPECT_EQ(sent, (std::vector<ByteData>{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {0xAC}}));
}

// A characteristic that takes writes without response only is acquired. From the AcquireWrite
// call on, the daemon refuses WriteValue ("Write acquired"), so the writes wait for the socket;
// its reply gives the link's MTU. Without a socket the writes go as commands.
class BluezBackendRealTimeTest : public BluezBackendTest {
 protected:
  BluezBackendRealTimeTest() : BluezBackendTest(std::make_shared<SystemClock>()) {}
};

TEST_F(BluezBackendRealTimeTest, AnAcquiredCharacteristicWritesThroughItsSocketOnly) {
  // Without the plain "write" flag the characteristic can be acquired. The default flags of
  // bridgeObjects() hold both kinds, and there AcquireWrite is not called.
  const auto objects = bridgeObjects({"write-without-response"});
  daemonUp(objects);
  take();
  auto p = central->retrievePeripheralsWithIdentifiers(
      {BluezBackend::identifierForAddress("AA:BB:CC:DD:EE:01")})[0];
  p->setDelegate(recorder);
  // Both rounds use the same peripheral, with the socket first. The second round therefore also
  // shows that nothing of the first link's socket or MTU is carried over.
  for (const bool socketGiven : {true, false}) {
    SCOPED_TRACE(socketGiven ? "socket" : "no socket");
    connectAgain(p);
    // The object list says 23 while the reply to AcquireWrite says 247, so the limit tells which
    // of the two was used: 244 with the socket, 23 - 3 = 20 without it.
    discoverAll(p, 23, objects);
    auto acquire = script->take("AcquireWrite");
    EXPECT_EQ(acquire.call.path, kFFF2);
    for (std::uint8_t i = 0; i < 3; ++i) {
      p->writeValue({i}, find(p, "FFF2"), CBCharacteristicWriteType::withoutResponse);
    }
    settle();
    EXPECT_FALSE(script->has("WriteValue"));
    std::array<int, 2> pair{};
    // A SOCK_SEQPACKET socket keeps packet boundaries, so three writes are read below as three
    // values of one byte. A stream socket could give them as one run of bytes.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair.data()), 0);
    // This end moves into the reply when the socket is given, and the backend writes to it. The
    // far end stays with the test, which reads there what would have gone to the chip.
    FileDescriptor ours(pair[0]);
    const FileDescriptor far(pair[1]);
    if (socketGiven) {
      BluezReply reply;
      reply.fd = std::move(ours);
      reply.mtu = 247;
      acquire.reply(std::nullopt, std::move(reply));
    } else {
      acquire.reply(BluezError{"org.bluez.Error.NotSupported", "Operation is not supported"}, {});
    }
    settle();
    if (socketGiven) {
      EXPECT_FALSE(script->has("WriteValue"));
      EXPECT_EQ(limit(p), 244u);
      std::vector<ByteData> arrived;
      std::array<std::uint8_t, 16> buffer{};
      ssize_t n = 0;
      // With MSG_DONTWAIT an empty socket gives -1 and ends the loop; without it recv would block
      // the test after the last packet.
      while ((n = ::recv(far.get(), buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0) {
        arrived.emplace_back(buffer.begin(), buffer.begin() + n);
      }
      EXPECT_EQ(arrived, (std::vector<ByteData>{{0}, {1}, {2}}));
    } else {
      EXPECT_EQ(limit(p), 20u);
      // The refusal releases the writes that were held, in the order they were made. All three fit
      // on the bus together, being fewer than the four allowed in flight.
      for (std::uint8_t i = 0; i < 3; ++i) {
        auto call = script->take("WriteValue");
        EXPECT_EQ(std::get<ByteData>(call.call.arguments[0]), ByteData{i});
        EXPECT_EQ(typeOf(call), "command");
        call.reply(std::nullopt, {});
      }
    }
    central->cancelPeripheralConnection(p);
    script->answer("Disconnect");
    // Both properties are reset, because discoverAll() in the next round begins from
    // ServicesResolved turning true.
    changed(kChipPath, "org.bluez.Device1", {{"Connected", false}, {"ServicesResolved", false}});
    EXPECT_EQ(take(), std::vector<std::string>{"disconnect BX726-1"});
  }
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
  // What FFF1 notifies lands in recorder->values and leaves no event, whereas the reads of FFF3
  // below show up as events.
  EXPECT_EQ(recorder->values, std::vector<ByteData>{{0xAB}});
  EXPECT_TRUE(take().empty());

  // The daemon signals the value it read, then answers: reported once, notifying or not.
  for (const bool notifying : {false, true}) {
    if (notifying) {
      p->setNotifyValue(true, find(p, "FFF3"));
      script->answer("StartNotify");
      settle();
      EXPECT_EQ(take(), std::vector<std::string>{"notify FFF3 on"});
    }
    p->readValueForCharacteristic(find(p, "FFF3"));
    settle();
    // When FFF3 is subscribed, this signal looks like a notification of the very value that the
    // answer to ReadValue then repeats. When it is not, the signal alone must not count. Either
    // way the app sees the value once.
    changed(kFFF3, "org.bluez.GattCharacteristic1", {{"Value", ByteData{1, 2}}});
    BluezReply value;
    value.bytes = {1, 2};
    script->answer("ReadValue", std::move(value));
    settle();
    EXPECT_EQ(take(), std::vector<std::string>{"value FFF3 0102"}) << notifying;
  }

  p->readRSSI();
  settle();
  EXPECT_EQ(take(), std::vector<std::string>{"rssi 0 error CBErrorDomain 0"});  // never advertised
  changed(kChipPath, "org.bluez.Device1", {{"RSSI", std::int64_t{-61}}});
  // The RSSI is withdrawn here without a new value. The backend has to remember the -61 itself, as
  // the daemon no longer has a value to give.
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
  // A Powered that is not a boolean counts as switched off, state 4, and not as a missing adapter,
  // which would be state 2.
  EXPECT_EQ(take(), std::vector<std::string>{"state 4"});
  changed(kAdapterPath, "org.bluez.Adapter1", {{"Powered", true}});
  take();
  auto p = central->retrievePeripheralsWithIdentifiers(
      {BluezBackend::identifierForAddress("AA:BB:CC:DD:EE:01")})[0];
  p->setDelegate(recorder);
  central->connectPeripheral(p);
  // Connected is not signalled in this test, so before discovery the answer to Connect is the only
  // word of the link.
  script->answer("Connect");
  settle();
  discoverAll(p, 247, objects);
  const auto& characteristics = p->services()[0]->characteristics();
  ASSERT_EQ(characteristics.size(), 2u);  // FFF3 without an identifier is left out
  // Flags held a boolean instead of a list. The characteristic is kept, but with no properties,
  // while the missing UUID above costs FFF3 its place.
  EXPECT_EQ(find(p, "FFF2")->properties(), 0u);
  changed(kChipPath, "org.bluez.Device1", {{"RSSI", std::string("strong")}});
  EXPECT_TRUE(take().empty());
}

TEST(BluezErrors, TheDaemonsRepliesMapToOurErrorValues) {
  // Each row is an error name, its message, and the domain and code expected. The name alone does
  // not decide: NotPermitted gives 0x02, 0x03 or 0x0F depending on the message. A hexadecimal ATT
  // code in the text is used as it stands, so 0x80 gives 0x80, while a bare "0x" without digits
  // falls back to CBErrorDomain 0.
  const std::tuple<std::string, std::string, std::string, std::int64_t> cases[] = {
      // The ATT errors as 5.66 words them (src/gatt-client.c create_gatt_dbus_error).
      {"org.bluez.Error.NotPermitted", "Read not permitted", CBATTErrorDomain, 0x02},
      {"org.bluez.Error.NotPermitted", "Write not permitted", CBATTErrorDomain, 0x03},
      {"org.bluez.Error.NotPermitted", "Write acquired", CBATTErrorDomain, 0x03},
      {"org.bluez.Error.NotPermitted", "Not paired", CBATTErrorDomain, 0x0F},
      {"org.bluez.Error.InvalidArguments", "Invalid Length", CBATTErrorDomain, 0x0D},
      {"org.bluez.Error.InvalidArguments", "Invalid offset", CBATTErrorDomain, 0x07},
      {"org.bluez.Error.NotAuthorized", "Operation Not Authorized", CBATTErrorDomain, 0x08},
      {"org.bluez.Error.NotSupported", "Operation is not supported", CBATTErrorDomain, 0x06},
      {"org.bluez.Error.Failed", "Operation failed with ATT error: 0x80", CBATTErrorDomain, 0x80},
      {"org.bluez.Error.Failed", "Operation failed with ATT error: 0x0e", CBATTErrorDomain, 0x0E},
      {"org.bluez.Error.Failed", "Operation failed with ATT error: 0x", CBErrorDomain, 0},
      {"org.bluez.Error.Failed", "Operation failed", CBErrorDomain, 0},
      // The names the documentation lists.
      {"org.bluez.Error.InvalidValueLength", "", CBATTErrorDomain, 0x0D},
      {"org.bluez.Error.InvalidOffset", "", CBATTErrorDomain, 0x07},
      // Links.
      {"org.bluez.Error.Failed", "Not connected", CBErrorDomain, 3},
      {"org.bluez.Error.NotConnected", "Not Connected", CBErrorDomain, 3},
      {"org.bluez.Error.InvalidArguments", "Invalid arguments in method call", CBErrorDomain, 1},
      {"org.bluez.Error.InProgress", "In Progress", CBErrorDomain, 0},
      {"org.bluez.Error.Failed", "br-connection-canceled", CBErrorDomain, 5},
      {"org.bluez.Error.Failed", "le-connection-timeout", CBErrorDomain, 6},
      {"org.bluez.Error.Failed", "le-connection-abort-by-local", CBErrorDomain, 10},
      {"org.freedesktop.DBus.Error.NoReply", "", CBErrorDomain, 6},
      {"org.freedesktop.DBus.Error.UnknownObject", "", CBErrorDomain, 2},
      {"com.example.Strange", "?", CBErrorDomain, 0},
  };
  for (const auto& [name, message, domain, code] : cases) {
    const NSError error = errorFromBluez({name, message});
    EXPECT_EQ(error.domain, domain) << name << " " << message;
    EXPECT_EQ(error.code, code) << name << " " << message;
    // Whatever the daemon sent, the app must have some text to show.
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
  // A small send buffer makes the socket fill after few packets, long before the bound of the loop
  // below.
  ASSERT_EQ(::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
  int commands = 0;
  int ready = 0;
  // The first callback is the way over the bus: it counts the write and reports it done at once.
  // The last one counts the ready reports, and the one between them is left empty here.
  auto channel = std::make_shared<BluezWriteChannel>(
      loop,
      [&](const ByteData&, CBCharacteristicWriteType, const BluezWriteChannel::Done& done) {
        ++commands;
        done(std::nullopt);
      },
      [](const std::optional<BluezError>&) {}, [&] { ++ready; });
  // The channel owns pair[0] from here on, so the test must not close it.
  channel->setSocket(FileDescriptor(pair[0]));
  const ByteData packet(200, 0x55);
  int sent = 0;
  while (channel->canSend() && sent < 10000) {
    channel->write(packet, CBCharacteristicWriteType::withoutResponse);
    ++sent;
    // Gives the loop a turn without waiting. Nobody reads the far end yet, so the packets pile up
    // until canSend() turns false.
    loop.runFor(0ms);
  }
  ASSERT_FALSE(channel->canSend());
  // A full socket is no reason to change the route: nothing may have gone over the bus.
  EXPECT_EQ(commands, 0);
  std::array<std::uint8_t, 512> buffer{};
  int received = 0;
  // The condition does the reading itself: each time it is checked it empties the far end, which
  // makes room, and then looks for the ready report. A whole packet is 200 bytes, so any other
  // result, such as -1 when nothing is waiting, ends the inner loop.
  EXPECT_TRUE(loop.runUntil(
      [&] {
        while (::recv(far.get(), buffer.data(), buffer.size(), MSG_DONTWAIT) == 200) {
          ++received;
        }
        return ready == 1 && channel->canSend();
      },
      5s));
  // Reads on until as many packets have arrived as were written. Had the channel dropped the
  // packet that met the full socket, the count would stay short and this would time out.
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
  channel->write(packet, CBCharacteristicWriteType::withoutResponse);
  // One write, one command: the packet that found the far end closed is itself sent over the bus,
  // not lost with the socket.
  EXPECT_TRUE(loop.runUntil([&] { return commands == 1; }, 5s));
  EXPECT_FALSE(channel->hasSocket());
}

}  // namespace
}  // namespace platform::testing
