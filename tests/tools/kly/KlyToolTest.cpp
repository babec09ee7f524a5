#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "KlyRun.h"

namespace kly::tool::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Fast simulated link: large packets and a quick UART keep a 64 KiB transfer to a few seconds.
const std::vector<std::string> fastLink = {"--mtu", "517", "--latency", "5"};

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

TEST(KlyScan, JsonListsBothBridgeChipsWithTheirAdvertisement) {
  const auto result = runKly({"scan", "--json", "--seconds", "0.5"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto list = nlohmann::json::parse(result.out);
  std::vector<std::string> chips;
  for (const auto& advertiser : list) {
    if (advertiser["name"].is_string() &&
        advertiser["name"].get<std::string>().find("BX726") != std::string::npos) {
      chips.push_back(advertiser["name"]);
      EXPECT_EQ(advertiser["advertisement"]["Service UUIDs"], "FFF0");
      EXPECT_EQ(advertiser["advertisement"]["Local Name"], advertiser["name"]);
      EXPECT_TRUE(advertiser["identifier"].is_string());
      EXPECT_TRUE(advertiser["rssi"].is_number_integer());
    }
  }
  EXPECT_THAT(chips, ::testing::UnorderedElementsAre("BX726-A", "BX726-B"));
  EXPECT_GE(list.size(), 4u) << "the ordinary advertisers are listed too";
}

TEST(KlySend, SixtyFourKiBComeBackIdenticalThroughTheLoopback) {
  const auto file = writeTestFile("loopback", std::size_t{64} * 1024);
  const auto result =
      runKly(with(fastLink, {"send", file, "--to", "BX726-A", "--verify", "--baud", "921600"}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, AllOf(HasSubstr("sent        65536 bytes"),
                                HasSubstr("confirmed   65536 bytes by the write callbacks"),
                                HasSubstr("65536 bytes came back on FFF1, identical")));
}

TEST(KlySend, DataThatDoesNotComeBackIsReportedAsAMismatch) {
  // The chips' UART swallows what it gets, so nothing returns on FFF1.
  const auto file = writeTestFile("swallowed", std::size_t{16} * 1024);
  const auto result =
      runKly({"--sink", "send", file, "--to", "BX726-A", "--verify", "--idle-timeout", "0.5"});
  EXPECT_EQ(result.status, 12) << result.err;
  EXPECT_THAT(result.err, HasSubstr("differs"));
  EXPECT_THAT(result.out, HasSubstr("confirmed   16384 bytes"));
}

TEST(KlySend, SmallPacketsFasterThanTheChipDrainsArriveWhole) {
  // Tiny packets fill the link buffer quickly; every chunk must wait for room, not be dropped.
  const auto file = writeTestFile("small-packets", std::size_t{16} * 1024);
  const auto result = runKly({"--mtu", "103", "send", file, "--to", "BX726-A", "--verify"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("16384 bytes came back on FFF1, identical"));
}

struct FailureCase {
  std::string name;
  std::vector<std::string> arguments;
  int status;
  std::string message;  // regular expression on standard error
};

// Test names carry the case's name; no need to print its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class KlyFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(KlyFailure, GivesItsMessageAndExitStatus) {
  const auto& c = GetParam();
  const auto result = runKly(c.arguments);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_THAT(result.err, MatchesRegex("(.|\n)*" + c.message + "(.|\n)*"));
}

const std::string file8k = writeTestFile("fault", std::size_t{8} * 1024);
// Small packets make the manager poll every millisecond, so its 5000-poll waits end in seconds.
const std::vector<std::string> smallPackets = {"--mtu", "103", "--fault-after", "2048"};

INSTANTIATE_TEST_SUITE_P(
    Faults, KlyFailure,
    ::testing::Values(
        FailureCase{"NeverConnects",
                    {"--fault", "never-connect", "send", file8k, "--to", "BX726-A"},
                    6,
                    "连接超时"},
        FailureCase{"LinkLostMidTransfer",
                    with(smallPackets, {"--fault", "link-loss", "send", file8k, "--to", "BX726-A"}),
                    7, "已断开连接.*of 8192 bytes reported by the write callbacks"},
        FailureCase{"StalledBuffer",
                    with(smallPackets, {"--fault", "stall", "send", file8k, "--to", "BX726-B"}), 10,
                    "(等待缓存超时|等待应答超时).*of 8192 bytes reported"},
        FailureCase{
            "LostConfirmations",
            with(smallPackets, {"--fault", "lost-confirm", "send", file8k, "--to", "BX726-A"}), 10,
            "等待应答超时"},
        // A write with response the chip answers with an error is a refused chunk.
        FailureCase{
            "RefusedAcknowledgedChunk",
            with(smallPackets, {"--fault", "refuse-writes", "send", file8k, "--to", "BX726-A"}), 9,
            "of 8192 bytes reported by the write callbacks"},
        FailureCase{"NoReply",
                    {"--fault", "stall", "--fault-after", "0", "config", "--to", "BX726-A",
                     "--baud", "9600"},
                    11,
                    "reply 0x86 not received"},
        FailureCase{"NoSuchDevice", {"send", file8k, "--to", "BX726-Z"}, 5, "no such device"},
        FailureCase{"MissingFile",
                    {"send", "/nonexistent/kly.bin", "--to", "BX726-A"},
                    3,
                    "cannot read /nonexistent/kly.bin"},
        FailureCase{"NothingToConfigure", {"config", "--to", "BX726-A"}, 2, "nothing to configure"},
        FailureCase{"UnknownFault", {"--fault", "melt", "scan"}, 2, "melt"}),
    [](const auto& info) { return info.param.name; });

TEST(KlyInterrupt, CtrlCClosesTheLinkAndSaysHowFarItGot) {
  const auto file = writeTestFile("interrupted", std::size_t{64} * 1024);
  const auto result = runKly({"send", file, "--to", "BX726-A"}, "", 1.5);
  EXPECT_EQ(result.status, 130);
  EXPECT_THAT(result.err, MatchesRegex("(.|\n)*interrupted; the link is closed; [0-9]+ of 65536 "
                                       "bytes reported by the write callbacks(.|\n)*"));
}

TEST(KlyConfig, PrintsTheParsedReplies) {
  const auto result = runKly({"config", "--to", "BX726-B", "--baud", "9600", "--parity", "2",
                              "--flow", "0", "--rts", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, AllOf(HasSubstr("baud rate 9600, data bits 8, stop bits 1, parity 2"),
                                HasSubstr("flow control 0, DTR 1, RTS 0")));
}

TEST(KlyConfig, JsonHoldsTheRawAndParsedReply) {
  const auto result = runKly({"--json", "config", "--to", "BX726-A", "--baud", "57600"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json["serial"]["baudRate"], 57600);
  EXPECT_EQ(json["serial"]["reply"],
            "86000900"
            "00e10000"
            "080100ea");
  EXPECT_FALSE(json.contains("modem"));
}

TEST(KlyTerm, TypedLinesComeBackAndEndOfInputDisconnects) {
  const auto result = runKly({"term", "--to", "BX726-B"}, "hello bridge\nsecond\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, AllOf(HasSubstr("hello bridge\nsecond\n"),
                                HasSubstr("disconnected; 20 bytes sent, 20 received")));
}

TEST(KlyTerm, HexShowsTheReceivedBytes) {
  const auto result = runKly({"term", "--to", "BX726-A", "--hex"}, "AB\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("41420a"));
}

TEST(KlyDemo, RunsTheWholeRoadAndExitsZero) {
  const auto result = runKly(with(fastLink, {"--log", "demo"}));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  for (const char* step :
       {"[1/8] power on", "[2/8] scan", "[3/8] connect", "[4/8] discovery", "[5/8] modem lines",
        "[6/8] serial port", "[7/8] send", "[8/8] disconnect"}) {
    EXPECT_THAT(result.out, HasSubstr(step));
  }
  EXPECT_THAT(result.out, AllOf(HasSubstr("07 00 05 00 01 01 01 03"),
                                HasSubstr("65536 bytes came back on FFF1, identical"),
                                HasSubstr("manager log:"), HasSubstr("连接成功")));
}

}  // namespace
}  // namespace kly::tool::testing
