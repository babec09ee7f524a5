// The fake BlueZ daemon as a D-Bus client sees it: the replies and errors bluetoothd 5.66 gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Counterpart.h"
#include "tests/support/FakeBluezProcess.h"
#include "tests/support/PrivateBus.h"

namespace fakebluez::testing {
namespace {

using namespace std::chrono_literals;
using Options = std::map<std::string, sdbus::Variant>;
using Bytes = std::vector<std::uint8_t>;
using ObjectMap =
    std::map<sdbus::ObjectPath, std::map<std::string, std::map<std::string, sdbus::Variant>>>;

const std::string kAdapter = "/org/bluez/hci0";
// BlueZ builds a device's object path from its address with underscores for colons, so this is the
// chip that bluetoothctl shows as 00:00:00:07:26:A0.
const std::string kChip = kAdapter + "/dev_00_00_00_07_26_A0";
const std::string kDataOut = kChip + "/service0001/char0003";  // FFF2
const std::string kControl = kChip + "/service0001/char0004";  // FFF3
const std::string kCharacteristic = "org.bluez.GattCharacteristic1";

// The error a call ends in, as "name: message", empty when it succeeds.
template <typename Call>
std::string errorOf(Call&& call) {
  // Only D-Bus errors become text. Any other exception leaves errorOf and fails the test that
  // called it.
  try {
    call();
  } catch (const sdbus::Error& e) {
    return e.getName() + ": " + e.getMessage();
  }
  return {};
}

// Tries each folder of PATH in turn. With "/usr/bin:/bin", the first pass takes characters 0 to 7
// and moves start to 9; the second finds no colon, so end is the length, 13, and start becomes 14,
// which ends the loop. An unset PATH still gives one pass, with an empty folder name.
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "" : path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// What a command printed, run for ten seconds at most, with no input.
std::string output(const std::string& command) {
  std::string text;
  // Standard error is merged into the text, and the exit status is dropped at pclose, so callers
  // judge a command by what it printed. A command that cannot be started gives an empty string.
  FILE* pipe = ::popen(("timeout 10 " + command + " </dev/null 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return text;
  }
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
    text += buffer.data();
  }
  ::pclose(pipe);
  return text;
}

// Polls until `done` holds, checking it at least once. The deadline is looked at only between
// checks, so a slow D-Bus call inside `done` can overrun it, and an exception thrown by `done`
// passes straight through to the test.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = 3s) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Each test gets its own bus, daemon and client connection. A test calls start() with the daemon's
// switches, then usually connectChip(), and from there acts through blocking calls on the test's
// thread. Signals arrive on the connection's event loop thread, which turns them into short
// strings in `events`; tests compare the order of these strings.
class FakeBluezTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus.address().empty()) {
      return testing_support::missingCounterpart(
          "dbus-daemon could not be started (package dbus): no private bus");
    }
  }
  void TearDown() override {
    // Stops the loop thread before the members are destroyed: `events` and `mutex` go before the
    // watches whose handlers use them. The connection is null when a test did not call start() or
    // SetUp ended early.
    if (connection) {
      connection->leaveEventLoop();
    }
  }

  // Starts the daemon and a client of it, and lets the bridge chips be discovered.
  void start(const std::vector<std::string>& arguments = {}) {
    // An ASSERT in this helper returns from start() alone, so tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    daemon.emplace(FAKE_BLUEZ_BINARY, arguments);
    ASSERT_TRUE(daemon->ready());
    connection = sdbus::createSystemBusConnection();
    // What the chip's objects signal, in order.
    watches.push_back(connection->addMatch(
        "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
        "path='" +
            kChip + "'",
        [this](sdbus::Message& m) {
          // The handler reads the interface name and the changed properties, and leaves the list
          // of invalidated ones unread.
          std::string interface;
          std::map<std::string, sdbus::Variant> changed;
          m >> interface >> changed;
          // The map is sorted by key, so one signal gives one predictable string: UUIDs and
          // ServicesResolved together become "changed ServicesResolved UUIDs". RSSI is left out,
          // and a signal carrying nothing else adds no event, so that signal strength updates do
          // not disturb the expected sequences.
          std::string event = "changed";
          for (const auto& [key, value] : changed) {
            if (key != "RSSI") {
              event += " " + key;
            }
          }
          if (event != "changed") {
            note(event);
          }
        }));
    watches.push_back(connection->addMatch(
        "type='signal',interface='org.freedesktop.DBus.ObjectManager',member='InterfacesAdded'",
        [this](sdbus::Message& m) {
          sdbus::ObjectPath path;
          m >> path;
          // The slash keeps the chip's own object out and lets through what lies below it:
          // kControl is noted as "added service0001/char0004".
          if (path.starts_with(kChip + "/")) {
            note("added " + path.substr(kChip.size() + 1));
          }
        }));
    // Both watches are in place before the loop runs and discovery starts, so no signal that
    // follows from discovery is missed.
    connection->enterEventLoopAsync();
    call(kAdapter, "org.bluez.Adapter1", "StartDiscovery");
    ASSERT_TRUE(eventually([&] { return objects().count(sdbus::ObjectPath(kChip)) != 0; }))
        << "the chip was not discovered";
  }
  // Called from the loop thread by the watches and from the test's thread by tests that add marks
  // of their own, hence the lock.
  void note(const std::string& event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  // Returns a copy, so that a test can walk through the events while the loop thread goes on
  // adding more.
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return events;
  }
  // Connects and waits until the GATT objects are ready.
  void connectChip() {
    // The reply to Connect does not mean that the GATT objects exist, so ServicesResolved is
    // polled before a test touches a characteristic.
    call(kChip, "org.bluez.Device1", "Connect");
    ASSERT_TRUE(eventually([&] { return deviceFlag("ServicesResolved"); }));
  }

  // Makes one proxy per path and keeps it until the fixture goes. That keeps the returned
  // reference valid, and keeps the proxy alive while an asynchronous call made through it waits
  // for its reply. The map has no lock: use it from the test's thread only.
  sdbus::IProxy& proxy(const std::string& path) {
    auto& slot = proxies[path];
    if (!slot) {
      slot = sdbus::createProxy(*connection, "org.bluez", path);
      slot->finishRegistration();
    }
    return *slot;
  }
  template <typename... Arguments>
  void call(const std::string& path, const std::string& interface, const std::string& method,
            const Arguments&... arguments) {
    // Blocks until the reply comes and discards any result; an error reply is thrown as
    // sdbus::Error, which errorOf turns into text.
    proxy(path).callMethod(method).onInterface(interface).withArguments(arguments...);
  }
  void write(const std::string& path, const Bytes& value, const std::string& type) {
    call(path, kCharacteristic, "WriteValue", value, Options{{"type", sdbus::Variant(type)}});
  }
  ObjectMap objects() {
    ObjectMap result;
    proxy("/")
        .callMethod("GetManagedObjects")
        .onInterface("org.freedesktop.DBus.ObjectManager")
        .storeResultsTo(result);
    return result;
  }
  // Reads the GattCharacteristic1 properties whatever the path, so it suits characteristics only.
  // A property that the daemon leaves out is absent from the map: at() throws for it, and count()
  // tests for it.
  std::map<std::string, sdbus::Variant> propertiesOf(const std::string& path) {
    std::map<std::string, sdbus::Variant> result;
    proxy(path)
        .callMethod("GetAll")
        .onInterface("org.freedesktop.DBus.Properties")
        .withArguments(kCharacteristic)
        .storeResultsTo(result);
    return result;
  }
  bool deviceFlag(const std::string& name) {
    return proxy(kChip).getProperty(name).onInterface("org.bluez.Device1").get<bool>();
  }
  std::pair<sdbus::UnixFd, std::uint16_t> acquireWrite(const std::string& path) {
    sdbus::UnixFd fd;
    std::uint16_t mtu = 0;
    proxy(path)
        .callMethod("AcquireWrite")
        .onInterface(kCharacteristic)
        .withArguments(Options{})
        .storeResultsTo(fd, mtu);
    // The UnixFd owns the descriptor and closes it when destroyed. Moving it hands the caller the
    // same descriptor instead of a duplicate.
    return {std::move(fd), mtu};
  }

  // Members are destroyed in reverse order, so this order matters: proxies and watches go before
  // the connection they use, then the daemon, and the bus last.
  platform::testing::PrivateBus bus;
  std::optional<platform::testing::FakeBluezProcess> daemon;
  std::unique_ptr<sdbus::IConnection> connection;
  std::vector<sdbus::Slot> watches;
  std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies;
  std::mutex mutex;
  std::vector<std::string> events;  // guarded by mutex
};

// The replies of src/gatt-client.c and src/adapter.c, names and texts.
TEST_F(FakeBluezTest, UnexpectedCallsGetTheDaemonsErrorsAndTheDaemonCarriesOn) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(connectChip());
  // The cases run in order against one daemon with one connected chip, so none may break the link.
  // The lengths sit just over their limits: 245 bytes against 247 - 3 = 244 for a command, and 513
  // against 512 for a request. The discovery case relies on the one that start() began.
  const struct {
    const char* what;
    std::function<void()> run;
    const char* error;
  } cases[] = {
      {"unknown filter key",
       [&] {
         call(kAdapter, "org.bluez.Adapter1", "SetDiscoveryFilter",
              Options{{"Bogus", sdbus::Variant(true)}});
       },
       "org.bluez.Error.InvalidArguments: Invalid arguments in method call"},
      {"bad filter UUID",
       [&] {
         call(kAdapter, "org.bluez.Adapter1", "SetDiscoveryFilter",
              Options{{"UUIDs", sdbus::Variant(std::vector<std::string>{"no-uuid"})}});
       },
       "org.bluez.Error.InvalidArguments: Invalid arguments in method call"},
      {"a second discovery", [&] { call(kAdapter, "org.bluez.Adapter1", "StartDiscovery"); },
       "org.bluez.Error.InProgress: Operation already in progress"},
      {"unknown write type", [&] { write(kControl, {0x01}, "bogus"); },
       "org.bluez.Error.NotSupported: Operation is not supported"},
      {"write type of the wrong kind",
       [&] {
         // Goes around write(), which sends the type as a string, to pass an integer instead.
         call(kControl, kCharacteristic, "WriteValue", Bytes{0x01},
              Options{{"type", sdbus::Variant(std::int32_t{1})}});
       },
       "org.bluez.Error.InvalidArguments: Invalid arguments in method call"},
      {"command longer than MTU - 3", [&] { write(kDataOut, Bytes(245), "command"); },
       "org.bluez.Error.Failed: Failed to initiate write"},
      {"request longer than 512", [&] { write(kControl, Bytes(513), "request"); },
       "org.bluez.Error.InvalidArguments: Invalid Length"},
      {"unknown object",
       [&] { call(kChip + "/service0009", kCharacteristic, "ReadValue", Options{}); },
       "org.freedesktop.DBus.Error.UnknownObject"},
      {"notify on a write-only characteristic",
       [&] { call(kDataOut, kCharacteristic, "StartNotify"); },
       "org.bluez.Error.NotSupported: Operation is not supported"},
      {"stop without a notify session", [&] { call(kControl, kCharacteristic, "StopNotify"); },
       "org.bluez.Error.Failed: No notify session started"},
      {"remove an unknown device",
       [&] {
         call(kAdapter, "org.bluez.Adapter1", "RemoveDevice",
              sdbus::ObjectPath(kAdapter + "/dev_00_00_00_00_00_01"));
       },
       "org.bluez.Error.DoesNotExist: Does Not Exist"},
  };
  for (const auto& c : cases) {
    // Matching the start lets the unknown object case name the error without fixing its message. A
    // call that wrongly succeeds gives an empty string and fails here too.
    EXPECT_THAT(errorOf(c.run), ::testing::StartsWith(c.error)) << c.what;
  }
  // A well-formed request after all the refusals shows that the daemon and the link still work.
  EXPECT_EQ(errorOf([&] {
              write(kControl, {0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03}, "request");
            }),
            "");
}

// characteristic_write_value: one outstanding request per characteristic; a second one
// meanwhile is refused, and the first is answered once the chip confirms it.
TEST_F(FakeBluezTest, ASecondOutstandingRequestIsInProgress) {
  ASSERT_NO_FATAL_FAILURE(start({"--latency", "300"}));
  ASSERT_NO_FATAL_FAILURE(connectChip());
  std::atomic<bool> answered{false};
  // Sent asynchronously, since a blocking call would return only after the confirmation and leave
  // nothing outstanding to collide with. The handler runs on the loop thread, hence the atomic,
  // and sets it only for a reply without error.
  proxy(kControl)
      .callMethodAsync("WriteValue")
      .onInterface(kCharacteristic)
      .withArguments(Bytes{0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03},
                     Options{{"type", sdbus::Variant(std::string("request"))}})
      .uponReplyInvoke([&](const sdbus::Error* error) { answered = error == nullptr; });
  // Long enough for the daemon to take the request, yet well inside the latency of 300. The two
  // writes below must also be refused before the first is confirmed.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(answered) << "answered before the chip confirmed";
  EXPECT_EQ(errorOf([&] { write(kControl, {0x01}, "request"); }),
            "org.bluez.Error.InProgress: In Progress");
  EXPECT_EQ(errorOf([&] { write(kControl, {0x01}, "command"); }),
            "org.bluez.Error.InProgress: In Progress");
  EXPECT_TRUE(eventually([&] { return answered.load(); }));
  // The same write that was refused above now succeeds, so the refusal came from the outstanding
  // request and not from the value.
  EXPECT_EQ(errorOf([&] { write(kControl, {0x01}, "request"); }), "");
}

// doc/gatt-api.txt, AcquireWrite: "Usage of WriteValue will be locked causing it to return
// NotPermitted error." The lock holds until the socket is closed.
TEST_F(FakeBluezTest, AcquireWriteLocksWriteValueUntilTheSocketCloses) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(connectChip());
  auto [fd, mtu] = acquireWrite(kDataOut);
  EXPECT_TRUE(fd.isValid());
  EXPECT_EQ(mtu, 247);
  for (const char* type : {"request", "command"}) {
    EXPECT_EQ(errorOf([&] { write(kDataOut, {0x01}, type); }),
              "org.bluez.Error.NotPermitted: Write acquired")
        << type;
  }
  EXPECT_EQ(errorOf([&] { acquireWrite(kDataOut); }),
            "org.bluez.Error.NotPermitted: Write acquired");
  EXPECT_TRUE(propertiesOf(kDataOut).at("WriteAcquired").get<bool>());
  // Assigning an empty UnixFd closes the client's end of the socket. The daemon notices that in
  // its own time, so the property is polled before WriteValue is tried again.
  fd = sdbus::UnixFd();
  EXPECT_TRUE(eventually([&] { return !propertiesOf(kDataOut).at("WriteAcquired").get<bool>(); }));
  EXPECT_EQ(errorOf([&] { write(kDataOut, {0x01}, "request"); }), "");
}

// att_connect_cb answers Connect once the ATT channel is up, before the GATT client is ready;
// device_svc_resolved then changes ServicesResolved and the UUIDs in one signal, and the GATT
// objects' InterfacesAdded may follow it.
TEST_F(FakeBluezTest, ConnectIsAnsweredBeforeTheGattObjectsComeAndServicesResolvedCarriesUUIDs) {
  ASSERT_NO_FATAL_FAILURE(start({"--latency", "100"}));
  call(kChip, "org.bluez.Device1", "Connect");
  // Putting the mark into the list that the watches fill lets the reply be ordered against the
  // signals.
  note("Connect answered");
  // The signals reach our watch on its own thread: wait for the last one.
  const auto has = [](const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
  };
  ASSERT_TRUE(eventually([&] { return has(seen(), "added service0001/char0004"); }));
  const auto events = seen();
  // An event that is missing gets the list's size as its position, so it fails as the left side of
  // any comparison below. The assertion that follows covers the answer mark, which first stands on
  // the right.
  const auto at = [&](const std::string& event) {
    return std::find(events.begin(), events.end(), event) - events.begin();
  };
  ASSERT_LT(at("Connect answered"), static_cast<std::ptrdiff_t>(events.size()));
  EXPECT_LT(at("changed Connected"), at("Connect answered"));
  EXPECT_LT(at("Connect answered"), at("changed ServicesResolved UUIDs"));
  EXPECT_LT(at("changed ServicesResolved UUIDs"), at("added service0001"));
  EXPECT_LT(at("added service0001"), at("added service0001/char0003"));
  EXPECT_TRUE(deviceFlag("ServicesResolved"));
  const auto uuids = proxy(kChip)
                         .getProperty("UUIDs")
                         .onInterface("org.bluez.Device1")
                         .get<std::vector<std::string>>();
  EXPECT_THAT(uuids, ::testing::Contains("0000fff0-0000-1000-8000-00805f9b34fb"));
}

// A characteristic's MTU exists only while the device has a GATT client (characteristic_mtu_exists)
// and is signalled only by the link that made the objects (att_exchange is registered when a
// characteristic is created), so a later link brings it back without a signal. Disconnect waits
// for the daemon's 2-second timer (DISCONNECT_TIMER) and answers once the link is down.
TEST_F(FakeBluezTest, TheMTUComesAndGoesWithTheLinkUnsignalledAndDisconnectTakesTwoSeconds) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(connectChip());
  EXPECT_EQ(propertiesOf(kDataOut).at("MTU").get<std::uint16_t>(), 247);

  // Taken before the call is sent, so the measured time covers the whole wait. The call is
  // asynchronous so that the link can be examined at 1.5 seconds, while the timer still runs.
  const auto asked = std::chrono::steady_clock::now();
  std::atomic<bool> answered{false};
  proxy(kChip)
      .callMethodAsync("Disconnect")
      .onInterface("org.bluez.Device1")
      .uponReplyInvoke([&](const sdbus::Error*) { answered = true; });
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(answered);
  EXPECT_TRUE(deviceFlag("Connected")) << "the link is kept while the timer runs";
  ASSERT_TRUE(eventually([&] { return answered.load(); }));
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 3s);
  // Polled, because the reply can arrive before Connected changes.
  ASSERT_TRUE(eventually([&] { return !deviceFlag("Connected"); }));
  // ServicesResolved goes just before the reply, Connected just after.
  auto events = seen();
  // Guards the index two from the end, which would wrap around on a shorter list.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "changed ServicesResolved");
  EXPECT_EQ(events.back(), "changed Connected");
  // The characteristic's object outlives the link, so GetAll still answers, only without this
  // property.
  EXPECT_EQ(propertiesOf(kDataOut).count("MTU"), 0u);

  connectChip();
  EXPECT_EQ(propertiesOf(kDataOut).at("MTU").get<std::uint16_t>(), 247);
  for (const auto& event : seen()) {
    EXPECT_EQ(event.find("MTU"), std::string::npos) << event;
  }
}

// The first Connect stays pending, and a second one is refused meanwhile. Disconnect is what ends
// the first, with an error of its own.
TEST_F(FakeBluezTest, AConnectThatNeverAnswersEndsOnlyWhenCancelled) {
  ASSERT_NO_FATAL_FAILURE(start({"--fault", "never-connect"}));
  std::atomic<bool> replied{false};
  std::string error;
  proxy(kChip)
      .callMethodAsync("Connect")
      .onInterface("org.bluez.Device1")
      .uponReplyInvoke([&](const sdbus::Error* e) {
        // The text is written before the atomic flag is set, and the test reads it only after
        // seeing the flag, so the plain string needs no lock.
        error = e == nullptr ? "" : e->getName() + " " + e->getMessage();
        replied = true;
      });
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(replied);
  EXPECT_EQ(errorOf([&] { call(kChip, "org.bluez.Device1", "Connect"); }),
            "org.bluez.Error.Failed: Operation already in progress");
  call(kChip, "org.bluez.Device1", "Disconnect");
  ASSERT_TRUE(eventually([&] { return replied.load(); }, 2s));
  EXPECT_EQ(error, "org.bluez.Error.Failed br-connection-canceled");
  // The daemon then forgets the temporary device, until a scan finds it again.
  EXPECT_TRUE(eventually([&] { return objects().count(sdbus::ObjectPath(kChip)) == 0; }, 1s));
  // Discovery is still running from start(), which is how the chip comes back. The two waits must
  // stay in this order: the second alone would pass if the device had not gone at all.
  EXPECT_TRUE(eventually([&] { return objects().count(sdbus::ObjectPath(kChip)) == 1; }, 2s));
}

// att_connect_cb: a failed ATT connection is reported as le-connection-abort-by-local, and the
// temporary device goes.
TEST_F(FakeBluezTest, ARefusedConnectionFailsConnect) {
  ASSERT_NO_FATAL_FAILURE(start({"--refuse-connect"}));
  EXPECT_EQ(errorOf([&] { call(kChip, "org.bluez.Device1", "Connect"); }),
            "org.bluez.Error.Failed: le-connection-abort-by-local");
  // The chip can be discovered again while the scan runs, so the polling has to catch the time
  // when its object is absent.
  EXPECT_TRUE(eventually([&] { return objects().count(sdbus::ObjectPath(kChip)) == 0; }, 1s));
}

// Unlike a requested Disconnect, which changes ServicesResolved and Connected in separate signals,
// a lost link changes both at once. The device and its characteristics stay on the bus, ready for
// the next Connect.
TEST_F(FakeBluezTest, AfterALinkLossTheGattObjectsStayAndTheNextConnectResolvesFromThem) {
  ASSERT_NO_FATAL_FAILURE(start({"--fault", "link-loss", "--fault-after", "100"}));
  ASSERT_NO_FATAL_FAILURE(connectChip());
  // 200 bytes fit in the 244 that a command may carry, so the write itself is accepted and the
  // link drops afterwards.
  write(kDataOut, Bytes(200, 0x55), "command");
  ASSERT_TRUE(eventually([&] { return !deviceFlag("Connected"); }, 2s));
  EXPECT_FALSE(deviceFlag("ServicesResolved"));
  EXPECT_EQ(seen().back(), "changed Connected ServicesResolved") << "both in one signal";
  EXPECT_EQ(objects().count(sdbus::ObjectPath(kControl)), 1u);
  // The object is still there to take the call, so the error is about the link and not
  // UnknownObject.
  EXPECT_EQ(errorOf([&] { write(kControl, {0x01}, "request"); }),
            "org.bluez.Error.Failed: Not connected");
  ASSERT_NO_FATAL_FAILURE(connectChip());
}

// remove_device: a connected device is disconnected first (after the disconnect timer), then
// its objects go.
TEST_F(FakeBluezTest, RemoveDeviceEndsTheLinkAndTheObjects) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(connectChip());
  // With discovery left running, a scan could bring the chip back after its removal.
  call(kAdapter, "org.bluez.Adapter1", "StopDiscovery");
  call(kAdapter, "org.bluez.Adapter1", "RemoveDevice", sdbus::ObjectPath(kChip));
  // One second is less than the two of the disconnect timer, so this passes only if RemoveDevice
  // spends most of that wait before it replies.
  EXPECT_TRUE(eventually([&] { return objects().count(sdbus::ObjectPath(kChip)) == 0; }, 1s));
  EXPECT_EQ(objects().count(sdbus::ObjectPath(kControl)), 0u);
}

// Uses the real command-line client in place of the fixture's own. It therefore starts the daemon
// directly and skips start(), whose discovery would already have found the chips.
TEST_F(FakeBluezTest, BluetoothctlListsScansAndConnects) {
  if (!onPath("bluetoothctl")) {
    return testing_support::missingCounterpart("bluetoothctl is not installed (package bluez)");
  }
  // The empty vector is spelled out because emplace cannot deduce a type from bare braces.
  daemon.emplace(FAKE_BLUEZ_BINARY, std::vector<std::string>{});
  ASSERT_TRUE(daemon->ready());
  using ::testing::AllOf;
  using ::testing::HasSubstr;
  EXPECT_THAT(output("bluetoothctl list"),
              HasSubstr("Controller C0:FF:EE:00:00:01 fake-bluez hci0 [default]"));
  EXPECT_THAT(output("bluetoothctl --timeout 1 scan on"),
              AllOf(HasSubstr("Discovery started"), HasSubstr("Device 00:00:00:07:26:A0 BX726-A"),
                    HasSubstr("Device 00:00:00:07:26:B0 BX726-B")));
  // Each command is a separate bluetoothctl process, so this one relies on the daemon still
  // knowing the chip from the scan above. Its time limit, like the scan's, is well under the ten
  // seconds after which output() would kill it.
  EXPECT_THAT(output("bluetoothctl --timeout 2 connect 00:00:00:07:26:A0"),
              AllOf(HasSubstr("Connected: yes"), HasSubstr("Connection successful"),
                    HasSubstr("0000fff3-0000-1000-8000-00805f9b34fb")));
}

}  // namespace
}  // namespace fakebluez::testing
