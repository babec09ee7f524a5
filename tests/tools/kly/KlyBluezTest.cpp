// kly on the BlueZ backend, on a private bus that stands in for the system bus (the child
// inherits DBUS_SYSTEM_BUS_ADDRESS), against the fake BlueZ daemon and against Debian's
// bluetoothd over the emulated controller: both serve the same simulated chips.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sdbus-c++/Error.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "KlyRun.h"
#include "OtherBluezClient.h"
#include "tests/support/Counterpart.h"
#include "tests/support/EmulatedBluetoothd.h"
#include "tests/support/FakeBluezProcess.h"
#include "tests/support/PrivateBus.h"

namespace kly::tool::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

enum class Daemon { fake, real };

std::string daemonName(Daemon daemon) {
  return daemon == Daemon::fake ? "fake_bluez" : "bluetoothd";
}

// The bridge chip the tests talk to, by the address both daemons give it.
const std::string kChipAddress = "00:00:00:07:26:A0";

class BluezDaemon {
 protected:
  void requireBus(Daemon daemon) {
    if (bus.address().empty()) {
      return testing_support::missingCounterpart(
          "dbus-daemon could not be started (package dbus): no private bus");
    }
    if (daemon == Daemon::real) {
      ASSERT_TRUE(bleemu::testing::EmulatedBluetoothd::installed())
          << bleemu::testing::EmulatedBluetoothd::daemonPath()
          << " is not installed (package bluez; scripts/dev.sh setup installs it)";
    }
  }
  void startDaemon(Daemon daemon, const std::vector<std::string>& arguments) {
    if (daemon == Daemon::fake) {
      fake.emplace(FAKE_BLUEZ_BINARY, arguments);
      ASSERT_TRUE(fake->ready()) << "the fake BlueZ daemon did not start";
    } else {
      real.emplace(arguments);
      ASSERT_TRUE(real->ready()) << real->failure();
    }
  }
  // For failure messages: what the real daemon and the emulator logged last.
  std::string daemonLog() const { return real ? real->lastLines() : std::string(); }

  platform::testing::PrivateBus bus;
  std::optional<platform::testing::FakeBluezProcess> fake;
  std::optional<bleemu::testing::EmulatedBluetoothd> real;
};

class KlyBluez : public ::testing::TestWithParam<Daemon>, protected BluezDaemon {
 protected:
  void SetUp() override { requireBus(GetParam()); }
  void startDaemon(const std::vector<std::string>& arguments) {
    BluezDaemon::startDaemon(GetParam(), arguments);
  }
};

// A 100-byte link keeps every chunk, those sent with response too, within the 512 bytes an
// attribute holds: BlueZ refuses longer requests.
TEST_P(KlyBluez, SixtyFourKiBComeBackIdenticalThroughTheLoopback) {
  ASSERT_NO_FATAL_FAILURE(startDaemon({"--mtu", "103", "--drain-rate", "1000", "--latency", "5"}));
  const auto file = writeTestFile("bluez_loopback", std::size_t{64} * 1024);
  const auto result = runKly(
      {"--backend", "bluez", "send", file, "--to", "BX726-A", "--verify", "--baud", "921600"});
  ASSERT_EQ(result.status, 0) << result.err << daemonLog();
  EXPECT_THAT(result.out, AllOf(HasSubstr("handed to the link        65536 bytes"),
                                HasSubstr("acknowledged by the chip  65536 bytes"),
                                HasSubstr("65536 bytes came back on FFF1, identical")));
}

// The daemon keeps what it learnt of the chip between links (its GATT objects, its cache), and a
// characteristic's MTU is there only while connected: the second program must still write
// chunks of the largest MTU the daemon exchanged, 517 - 3 bytes.
TEST_P(KlyBluez, ASecondConnectionInTheSameDaemonRunSendsTheSameSizedChunks) {
  ASSERT_NO_FATAL_FAILURE(startDaemon({"--mtu", "517", "--drain-rate", "1000", "--latency", "5"}));
  const auto file = writeTestFile("bluez_twice", std::size_t{64} * 1024);
  for (const std::string connection : {"first", "second"}) {
    SCOPED_TRACE(connection + " connection");
    if (connection == "second") {
      // kly may leave before the daemon's disconnect timer has ended the first link, and the
      // chip advertises again, to be found by the next program, only once it has.
      ASSERT_TRUE(OtherBluezClient().waitUntilDisconnected(kChipAddress, std::chrono::seconds(10)))
          << daemonLog();
    }
    const auto result = runKly(
        {"--backend", "bluez", "send", file, "--to", "BX726-A", "--verify", "--baud", "921600"});
    ASSERT_EQ(result.status, 0) << result.err << daemonLog();
    EXPECT_THAT(result.err, HasSubstr("特征通道写长度:512 514"));
    EXPECT_THAT(result.out, AllOf(HasSubstr("acknowledged by the chip  65536 bytes"),
                                  HasSubstr("65536 bytes came back on FFF1, identical")));
  }
}

TEST_P(KlyBluez, NoDaemonOrNoSuchAdapterHasItsOwnStatus) {
  struct Case {
    bool daemon;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {false, {"--backend", "bluez"}},
      {true, {"--backend", "bluez", "--adapter", "hci7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.daemon ? "no such adapter" : "no daemon");
    if (c.daemon && !fake && !real) {
      ASSERT_NO_FATAL_FAILURE(startDaemon({}));
    }
    auto arguments = c.options;
    arguments.insert(arguments.end(), {"scan", "--seconds", "0.2"});
    const auto result = runKly(arguments);
    EXPECT_EQ(result.status, 13) << result.out;
    // A bus that refuses the connection tells the same: nothing answers for BlueZ.
    EXPECT_THAT(result.err, ::testing::MatchesRegex("(.|\n)*(no Bluetooth daemon or adapter "
                                                    "answers|no system bus to reach the "
                                                    "Bluetooth daemon)(.|\n)*"));
  }
}

TEST_P(KlyBluez, APoweredAdapterListsTheBridgeChips) {
  ASSERT_NO_FATAL_FAILURE(startDaemon({}));
  const auto result =
      runKly({"--backend", "bluez", "--adapter", "hci0", "scan", "--seconds", "0.5"});
  ASSERT_EQ(result.status, 0) << result.err << daemonLog();
  EXPECT_THAT(result.out, AllOf(HasSubstr("BX726-A"), HasSubstr("BX726-B")));
}

// A scan the daemon will not start found nothing because it never ran: that is no empty list
// but Bluetooth unavailable, with the daemon's reason, for a scan and for a search alike.
TEST_P(KlyBluez, AScanTheDaemonRefusesEndsWithStatusFourAndItsReason) {
  ASSERT_NO_FATAL_FAILURE(startDaemon({"--refuse-discovery"}));
  const std::string reason =
      "the scan is not running: the Bluetooth stack could not discover: Operation already in "
      "progress";
  const auto file = writeTestFile("bluez_no_scan", 1024);
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"scan", "--seconds", "0.5"}, {"send", file, "--to", "BX726-A"}}) {
    SCOPED_TRACE(command.front());
    auto arguments = command;
    arguments.insert(arguments.begin(), {"--backend", "bluez"});
    const auto text = runKly(arguments);
    EXPECT_EQ(text.status, 4) << text.out << text.err << daemonLog();
    EXPECT_EQ(text.out, "");
    EXPECT_THAT(text.err, HasSubstr(reason));
    arguments.insert(arguments.begin(), "--json");
    const auto json = runKly(arguments);
    EXPECT_EQ(json.status, 4) << json.err;
    const auto failure = nlohmann::json::parse(json.out);
    EXPECT_EQ(failure["status"], 4);
    EXPECT_EQ(failure["message"], reason);
  }
}

// The daemon keeps a link for its disconnect timer after kly asks to end it, so the first
// signal's closing is still under way when the second comes: that one ends kly at once, its
// status the second signal's.
TEST_P(KlyBluez, ASecondSignalWhileTheLinkClosesEndsKlyAtOnce) {
  ASSERT_NO_FATAL_FAILURE(startDaemon({"--drain-rate", "1000", "--latency", "5"}));
  struct Case {
    int first;
    int second;
    int status;
    // A chip each: kly may leave before its request to end the link went out, and then the
    // daemon keeps that link.
    std::string chip;
  };
  for (const Case& c :
       {Case{SIGTERM, SIGTERM, 143, "BX726-A"}, Case{SIGTERM, SIGINT, 130, "BX726-B"}}) {
    SCOPED_TRACE(c.status);
    KlyRun run;
    // Once the link is up (the first progress line); then once the manager has been asked to
    // close it.
    run.signalsOnText = {{"progress: ", c.first}, {"关闭外设连接", c.second}};
    const auto result =
        runKly({"--backend", "bluez", "--debug", "send", "/dev/zero", "--to", c.chip}, run);
    EXPECT_EQ(result.status, c.status) << result.err << daemonLog();
    EXPECT_THAT(result.err,
                HasSubstr("kly: a second signal: ending at once, without closing the link"));
    EXPECT_THAT(result.err, Not(HasSubstr("the link is closed")));
  }
}

INSTANTIATE_TEST_SUITE_P(Daemons, KlyBluez, ::testing::Values(Daemon::fake, Daemon::real),
                         [](const auto& info) { return daemonName(info.param); });

// What ends a transfer, and what another program on the bus does meanwhile.
struct BluezFault {
  enum class Meanwhile { nothing, removeDevice, powerOff };
  std::string name;
  std::vector<std::string> simArguments;
  Meanwhile meanwhile;
  int status;
  std::string message;  // regular expression on standard error
};

void PrintTo(const BluezFault& f, std::ostream* out) {
  *out << f.name;
}

class KlyBluezFault : public ::testing::TestWithParam<std::tuple<Daemon, BluezFault>>,
                      protected BluezDaemon {
 protected:
  void SetUp() override { requireBus(std::get<0>(GetParam())); }
};

TEST_P(KlyBluezFault, EndsTheTransferWithItsStatus) {
  const Daemon daemon = std::get<0>(GetParam());
  const BluezFault& fault = std::get<1>(GetParam());
  ASSERT_NO_FATAL_FAILURE(startDaemon(daemon, fault.simArguments));
  const auto file = writeTestFile("bluez_fault", std::size_t{64} * 1024);
  std::string otherClientFailure;
  std::thread otherClient;
  if (fault.meanwhile != BluezFault::Meanwhile::nothing) {
    otherClient = std::thread([&] {
      try {
        OtherBluezClient client;
        // Once data comes back, well inside the transfer, which takes seconds.
        if (!client.waitForData(kChipAddress, std::chrono::seconds(20))) {
          otherClientFailure = "no data came back";
          return;
        }
        if (fault.meanwhile == BluezFault::Meanwhile::removeDevice) {
          client.removeDevice(kChipAddress);
        } else {
          client.powerOff();
        }
      } catch (const sdbus::Error& e) {
        otherClientFailure = e.getName() + ": " + e.getMessage();
      }
    });
  }
  const auto result = runKly({"--backend", "bluez", "send", file, "--to", "BX726-A"});
  if (otherClient.joinable()) {
    otherClient.join();
  }
  EXPECT_EQ(otherClientFailure, "");
  EXPECT_EQ(result.status, fault.status) << result.err << daemonLog();
  EXPECT_THAT(result.err, MatchesRegex("(.|\n)*" + fault.message + "(.|\n)*"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KlyBluezFault,
    ::testing::Combine(
        ::testing::Values(Daemon::fake, Daemon::real),
        ::testing::Values(
            BluezFault{
                "LinkLoss",
                {"--fault", "link-loss", "--fault-after", "8192"},
                BluezFault::Meanwhile::nothing,
                7,
                "已断开连接.*of 65536 bytes handed to the link, [0-9]+ acknowledged by the chip"},
            BluezFault{
                "DeviceRemovedByAnotherClient",
                {},
                BluezFault::Meanwhile::removeDevice,
                7,
                "已断开连接.*of 65536 bytes handed to the link, [0-9]+ acknowledged by the chip"},
            BluezFault{
                "AdapterPoweredOffByAnotherClient",
                {},
                BluezFault::Meanwhile::powerOff,
                7,
                "已断开连接.*of 65536 bytes handed to the link, [0-9]+ acknowledged by the chip"},
            BluezFault{"ConnectionTimeout",
                       {"--fault", "never-connect"},
                       BluezFault::Meanwhile::nothing,
                       6,
                       "连接超时"},
            // A write with response that the chip answers with an error is a refused chunk.
            BluezFault{"RefusedAcknowledgedChunk",
                       {"--fault", "refuse-writes", "--fault-after", "8192"},
                       BluezFault::Meanwhile::nothing,
                       9,
                       "of 65536 bytes handed to the link, [0-9]+ acknowledged by the chip"})),
    [](const auto& info) {
      return std::get<1>(info.param).name + "_" + daemonName(std::get<0>(info.param));
    });

}  // namespace
}  // namespace kly::tool::testing
