// kly on the BlueZ backend, against the fake BlueZ daemon on a private bus that stands in for
// the system bus (the child inherits DBUS_SYSTEM_BUS_ADDRESS).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KlyRun.h"
#include "tests/platform/bluetooth/bluez/FakeBluezProcess.h"
#include "tests/platform/bluetooth/bluez/PrivateBus.h"

namespace kly::tool::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

class KlyBluez : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus.address().empty()) {
      GTEST_SKIP() << "dbus-daemon could not be started (package dbus): no private bus";
    }
  }
  void startDaemon(const std::vector<std::string>& arguments) {
    daemon.emplace(FAKE_BLUEZ_BINARY, arguments);
    ASSERT_TRUE(daemon->ready()) << "the fake BlueZ daemon did not start";
  }

  platform::testing::PrivateBus bus;
  std::optional<platform::testing::FakeBluezProcess> daemon;
};

// A 100-byte link keeps every chunk, those sent with response too, within the 512 bytes an
// attribute holds: BlueZ refuses longer requests.
TEST_F(KlyBluez, SixtyFourKiBComeBackIdenticalThroughTheLoopback) {
  ASSERT_NO_FATAL_FAILURE(startDaemon({"--mtu", "103", "--drain-rate", "1000", "--latency", "5"}));
  const auto file = writeTestFile("bluez_loopback", std::size_t{64} * 1024);
  const auto result = runKly(
      {"--backend", "bluez", "send", file, "--to", "BX726-A", "--verify", "--baud", "921600"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, AllOf(HasSubstr("handed to the link        65536 bytes"),
                                HasSubstr("acknowledged by the chip  65536 bytes"),
                                HasSubstr("65536 bytes came back on FFF1, identical")));
}

TEST_F(KlyBluez, NoDaemonOrNoSuchAdapterHasItsOwnStatus) {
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
    if (c.daemon && !daemon) {
      ASSERT_NO_FATAL_FAILURE(startDaemon({}));
    }
    auto arguments = c.options;
    arguments.insert(arguments.end(), {"scan", "--seconds", "0.2"});
    const auto result = runKly(arguments);
    EXPECT_EQ(result.status, 13) << result.out;
    EXPECT_THAT(result.err, HasSubstr("no Bluetooth daemon or adapter answers"));
  }
}

TEST_F(KlyBluez, APoweredAdapterListsTheBridgeChips) {
  ASSERT_NO_FATAL_FAILURE(startDaemon({}));
  const auto result =
      runKly({"--backend", "bluez", "--adapter", "hci0", "scan", "--seconds", "0.5"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, AllOf(HasSubstr("BX726-A"), HasSubstr("BX726-B")));
}

}  // namespace
}  // namespace kly::tool::testing
