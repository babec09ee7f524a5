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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/bluetooth/bluez/FakeBluezProcess.h"
#include "tests/platform/bluetooth/bluez/PrivateBus.h"

namespace fakebluez::testing {
namespace {

using namespace std::chrono_literals;
using Options = std::map<std::string, sdbus::Variant>;
using Bytes = std::vector<std::uint8_t>;
using ObjectMap =
    std::map<sdbus::ObjectPath, std::map<std::string, std::map<std::string, sdbus::Variant>>>;

const std::string kAdapter = "/org/bluez/hci0";
const std::string kChip = kAdapter + "/dev_00_00_00_07_26_A0";
const std::string kDataOut = kChip + "/service0001/char0003";  // FFF2
const std::string kControl = kChip + "/service0001/char0004";  // FFF3
const std::string kCharacteristic = "org.bluez.GattCharacteristic1";

// The error name a call ends in, empty when it succeeds.
template <typename Call>
std::string errorOf(Call&& call) {
  try {
    call();
  } catch (const sdbus::Error& e) {
    return e.getName();
  }
  return {};
}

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

class FakeBluezTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus.address().empty()) {
      GTEST_SKIP() << "dbus-daemon could not be started (package dbus): no private bus";
    }
  }
  void TearDown() override {
    if (connection) {
      connection->leaveEventLoop();
    }
  }

  // Starts the daemon and a client of it, and lets the bridge chips be discovered.
  void start(const std::vector<std::string>& arguments = {}) {
    daemon.emplace(FAKE_BLUEZ_BINARY, arguments);
    ASSERT_TRUE(daemon->ready());
    connection = sdbus::createSystemBusConnection();
    connection->enterEventLoopAsync();
    call(kAdapter, "org.bluez.Adapter1", "StartDiscovery");
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (objects().count(sdbus::ObjectPath(kChip)) == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the chip was not discovered";
      std::this_thread::sleep_for(20ms);
    }
  }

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
  bool deviceFlag(const std::string& name) {
    return proxy(kChip).getProperty(name).onInterface("org.bluez.Device1").get<bool>();
  }

  platform::testing::PrivateBus bus;
  std::optional<platform::testing::FakeBluezProcess> daemon;
  std::unique_ptr<sdbus::IConnection> connection;
  std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies;
};

TEST_F(FakeBluezTest, UnexpectedCallsGetBluezErrorsAndTheDaemonCarriesOn) {
  ASSERT_NO_FATAL_FAILURE(start());
  call(kChip, "org.bluez.Device1", "Connect");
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
       "org.bluez.Error.InvalidArguments"},
      {"bad filter UUID",
       [&] {
         call(kAdapter, "org.bluez.Adapter1", "SetDiscoveryFilter",
              Options{{"UUIDs", sdbus::Variant(std::vector<std::string>{"no-uuid"})}});
       },
       "org.bluez.Error.InvalidArguments"},
      {"a second discovery", [&] { call(kAdapter, "org.bluez.Adapter1", "StartDiscovery"); },
       "org.bluez.Error.InProgress"},
      {"unknown write type", [&] { write(kControl, {0x01}, "bogus"); },
       "org.bluez.Error.InvalidArguments"},
      {"write type of the wrong kind",
       [&] {
         call(kControl, kCharacteristic, "WriteValue", Bytes{0x01},
              Options{{"type", sdbus::Variant(std::int32_t{1})}});
       },
       "org.bluez.Error.InvalidArguments"},
      {"command longer than MTU - 3", [&] { write(kDataOut, Bytes(245), "command"); },
       "org.bluez.Error.InvalidValueLength"},
      {"request longer than 512", [&] { write(kControl, Bytes(513), "request"); },
       "org.bluez.Error.InvalidValueLength"},
      {"arguments of the wrong signature",
       [&] { call(kControl, kCharacteristic, "WriteValue", std::string("text")); },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"unknown object",
       [&] { call(kChip + "/service0009", kCharacteristic, "ReadValue", Options{}); },
       "org.freedesktop.DBus.Error.UnknownObject"},
      {"notify on a write-only characteristic",
       [&] { call(kDataOut, kCharacteristic, "StartNotify"); }, "org.bluez.Error.NotSupported"},
      {"stop without a notify session", [&] { call(kControl, kCharacteristic, "StopNotify"); },
       "org.bluez.Error.Failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf(c.run), c.error) << c.what;
  }
  EXPECT_EQ(errorOf([&] {
              write(kControl, {0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03}, "request");
            }),
            "");
}

// A request is answered once the chip confirms it; another on the same characteristic meanwhile
// is refused, as bluetoothd refuses a second outstanding ATT request.
TEST_F(FakeBluezTest, ASecondOutstandingRequestIsInProgress) {
  ASSERT_NO_FATAL_FAILURE(start({"--latency", "300"}));
  call(kChip, "org.bluez.Device1", "Connect");
  std::atomic<bool> answered{false};
  proxy(kControl)
      .callMethodAsync("WriteValue")
      .onInterface(kCharacteristic)
      .withArguments(Bytes{0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03},
                     Options{{"type", sdbus::Variant(std::string("request"))}})
      .uponReplyInvoke([&](const sdbus::Error* error) { answered = error == nullptr; });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(answered) << "answered before the chip confirmed";
  EXPECT_EQ(errorOf([&] { write(kControl, {0x01}, "request"); }), "org.bluez.Error.InProgress");
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(errorOf([&] { write(kControl, {0x01}, "request"); }), "");
}

TEST_F(FakeBluezTest, AConnectThatNeverAnswersEndsOnlyWhenCancelled) {
  ASSERT_NO_FATAL_FAILURE(start({"--fault", "never-connect"}));
  std::atomic<bool> replied{false};
  std::string error;
  proxy(kChip)
      .callMethodAsync("Connect")
      .onInterface("org.bluez.Device1")
      .uponReplyInvoke([&](const sdbus::Error* e) {
        error = e == nullptr ? "" : e->getName() + " " + e->getMessage();
        replied = true;
      });
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(replied);
  call(kChip, "org.bluez.Device1", "Disconnect");
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!replied && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(replied);
  EXPECT_EQ(error, "org.bluez.Error.Failed br-connection-canceled");
  EXPECT_FALSE(deviceFlag("Connected"));
}

TEST_F(FakeBluezTest, AfterALinkLossTheGattObjectsStayAndTheNextConnectResolvesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(start({"--fault", "link-loss", "--fault-after", "100"}));
  call(kChip, "org.bluez.Device1", "Connect");
  EXPECT_TRUE(deviceFlag("ServicesResolved"));
  sdbus::UnixFd fd;
  std::uint16_t mtu = 0;
  proxy(kDataOut)
      .callMethod("AcquireWrite")
      .onInterface(kCharacteristic)
      .withArguments(Options{})
      .storeResultsTo(fd, mtu);
  EXPECT_TRUE(fd.isValid());
  EXPECT_EQ(mtu, 247);
  EXPECT_EQ(errorOf([&] { call(kDataOut, kCharacteristic, "AcquireWrite", Options{}); }),
            "org.bluez.Error.NotPermitted");
  write(kDataOut, Bytes(200, 0x55), "command");
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (deviceFlag("Connected") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(deviceFlag("Connected"));
  EXPECT_FALSE(deviceFlag("ServicesResolved"));
  EXPECT_EQ(objects().count(sdbus::ObjectPath(kControl)), 1u);
  EXPECT_EQ(errorOf([&] { write(kControl, {0x01}, "request"); }), "org.bluez.Error.NotConnected");

  call(kChip, "org.bluez.Device1", "Connect");
  EXPECT_TRUE(deviceFlag("ServicesResolved"));
}

TEST_F(FakeBluezTest, BluetoothctlListsScansAndConnects) {
  if (!onPath("bluetoothctl")) {
    GTEST_SKIP() << "bluetoothctl is not installed (package bluez)";
  }
  daemon.emplace(FAKE_BLUEZ_BINARY, std::vector<std::string>{});
  ASSERT_TRUE(daemon->ready());
  using ::testing::AllOf;
  using ::testing::HasSubstr;
  EXPECT_THAT(output("bluetoothctl list"),
              HasSubstr("Controller C0:FF:EE:00:00:01 fake-bluez hci0 [default]"));
  EXPECT_THAT(output("bluetoothctl --timeout 1 scan on"),
              AllOf(HasSubstr("Discovery started"), HasSubstr("Device 00:00:00:07:26:A0 BX726-A"),
                    HasSubstr("Device 00:00:00:07:26:B0 BX726-B")));
  EXPECT_THAT(output("bluetoothctl connect 00:00:00:07:26:A0"),
              AllOf(HasSubstr("Connected: yes"), HasSubstr("0000fff3-0000-1000-8000-00805f9b34fb"),
                    HasSubstr("ServicesResolved: yes"), HasSubstr("Connection successful")));
}

}  // namespace
}  // namespace fakebluez::testing
