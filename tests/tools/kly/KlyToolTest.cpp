/*
 * Drives the kly binary from outside: each test starts it through runKly with an argument list and
 * judges it by exit status, standard output and standard error. The simulated link and its faults
 * are chosen by options such as --mtu, --drain-rate and --fault, given ahead of the subcommand, so
 * timings and failures can be set per run. Files from writeTestFile are the payloads, and the echo
 * on FFF1 is what the transfer tests compare or count. Tests that parse JSON or index a result
 * first assert what that step depends on, or let the parser throw. Statuses above 128 are a signal
 * number plus 128.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KlyRun.h"
#include "platform/foundation/FileDescriptor.h"

namespace kly::tool::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Fast simulated link: large packets and a quick UART keep a 64 KiB transfer to a few seconds.
const std::vector<std::string> fastLink = {"--mtu", "517", "--latency", "5"};
// Small packets on a link that drains at once, and a UART as fast as the chip's frames allow:
// a megabyte in a few seconds. The UART speed goes after the subcommand.
const std::vector<std::string> quickLink = {"--mtu", "103",       "--drain-rate",
                                            "20000", "--latency", "1"};
// Kept apart from quickLink because the two go on opposite sides of the subcommand:
// with(quickLink, with({"term", ...}, quickUart)) gives link options, command, then --baud.
const std::vector<std::string> quickUart = {"--baud", "4000000"};

// Joins two argument lists in order. The first is taken by value, so shared constants such as
// fastLink stay unchanged when a test extends them. Order matters to the callers: link options
// have to end up before the subcommand.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Reads a whole file into a string. A file that cannot be opened gives an empty string, not an
// error, so a caller comparing sizes or bytes sees the failure later.
std::string contents(const std::string& path) {
  // Binary mode and stream-buffer iterators keep the bytes as they are: formatted reading would
  // skip whitespace.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Scans for half a second and picks the two bridge chips out of the JSON list by their name, then
// checks their advertisement fields.
TEST(KlyScan, JsonListsBothBridgeChipsWithTheirAdvertisement) {
  const auto result = runKly({"scan", "--json", "--seconds", "0.5"});
  // Stops here on failure, since parsing the output of a failed run would throw and hide the error
  // text.
  ASSERT_EQ(result.status, 0) << result.err;
  const auto list = nlohmann::json::parse(result.out);
  std::vector<std::string> chips;
  for (const auto& advertiser : list) {
    // The type is tested before the conversion: get<std::string>() throws on a null name, and an
    // advertiser need not have one.
    if (advertiser["name"].is_string() &&
        advertiser["name"].get<std::string>().find("BX726") != std::string::npos) {
      chips.push_back(advertiser["name"]);
      EXPECT_EQ(advertiser["advertisement"]["Service UUIDs"], "FFF0");
      EXPECT_EQ(advertiser["advertisement"]["Local Name"], advertiser["name"]);
      EXPECT_TRUE(advertiser["identifier"].is_string());
      EXPECT_TRUE(advertiser["rssi"].is_number_integer());
    }
  }
  // The order in which advertisers are found is not part of the contract, so the names are
  // compared as a set, but a chip listed twice would still fail.
  EXPECT_THAT(chips, ::testing::UnorderedElementsAre("BX726-A", "BX726-B"));
  EXPECT_GE(list.size(), 4u) << "the ordinary advertisers are listed too";
}

// Sends 65536 bytes, has them echoed and compared, and checks which stream carries which text: a
// script reading standard output must get the summary without progress lines.
TEST(KlySend, SixtyFourKiBComeBackIdenticalAndOnlyTheSummaryIsOnStandardOutput) {
  const auto file = writeTestFile("loopback", std::size_t{64} * 1024);
  const auto result =
      runKly(with(fastLink, {"send", file, "--to", "BX726-A", "--verify", "--baud", "921600"}));
  ASSERT_EQ(result.status, 0) << result.err;
  // The runs of spaces belong to the expectation: they hold the summary's numbers in one column.
  EXPECT_THAT(result.out, AllOf(HasSubstr("handed to the link        65536 bytes"),
                                HasSubstr("acknowledged by the chip  65536 bytes"),
                                HasSubstr("65536 bytes came back on FFF1, identical")));
  // Progress and the manager's console line are for a person: standard error.
  EXPECT_THAT(result.out, AllOf(Not(HasSubstr("progress")), Not(HasSubstr("特征通道写长度"))));
  // The second length follows from the link's MTU: 517 less the three bytes of the ATT write
  // header is 514.
  EXPECT_THAT(result.err, AllOf(HasSubstr("progress: 64.0 KiB / 64.0 KiB  100%"),
                                HasSubstr("特征通道写长度:512 514 (write lengths")));
}

TEST(KlySend, DataThatDoesNotComeBackIsReportedAsAMismatch) {
  // The chips' UART swallows what it gets, so nothing returns on FFF1.
  const auto file = writeTestFile("swallowed", std::size_t{16} * 1024);
  // With nothing ever returning, the run ends through the idle timeout; half a second keeps that
  // wait short.
  const auto result =
      runKly({"--sink", "send", file, "--to", "BX726-A", "--verify", "--idle-timeout", "0.5"});
  // The two counts are checked apart: 16384 bytes acknowledged but 0 returned tells the user that
  // the link worked and the loss lies behind the chip.
  EXPECT_EQ(result.status, 12) << result.err;
  EXPECT_THAT(result.err, HasSubstr("only 0 of 16384 bytes came back on FFF1"));
  EXPECT_THAT(result.err, HasSubstr("16384 acknowledged by the chip"));
}

TEST(KlySend, SmallPacketsFasterThanTheChipDrainsArriveWhole) {
  // Tiny packets fill the link buffer quickly; every chunk must wait for room, not be dropped.
  const auto file = writeTestFile("small-packets", std::size_t{16} * 1024);
  // An MTU of 103 leaves 100 bytes a packet, so 16384 bytes need 164 packets, the last with 84
  // bytes.
  const auto result = runKly({"--mtu", "103", "send", file, "--to", "BX726-A", "--verify"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("16384 bytes came back on FFF1, identical"));
}

TEST(KlySend, VerifyWaitsAsLongAsASlowUartNeeds) {
  // At 1200 baud a 244-byte packet takes two seconds through the UART: the echo comes back
  // with long gaps, and that is not a mismatch.
  const auto file = writeTestFile("slow-uart", 300);
  // With ten bits on the wire per byte, 1200 baud moves 120 bytes a second: 300 bytes take 2.5
  // seconds. A wait with a fixed short limit, not scaled to the baud rate, would give up between
  // the two packets.
  const auto result = runKly({"send", file, "--to", "BX726-A", "--verify", "--baud", "1200"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("300 bytes came back on FFF1, identical"));
}

// Uses a named pipe as the source twice: first with a late writer, whose data must arrive whole,
// then with no writer, where a signal has to end the wait.
TEST(KlySend, ReadsAFifoAsItsWriterGoesAndCtrlCEndsTheWaitForOne) {
  // The process number in the name keeps test processes running side by side from sharing one
  // pipe.
  const std::string fifo = ::testing::TempDir() + "kly_fifo_" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto data = contents(writeTestFile("fifo", 8192));
  // The writer comes half a second late, so kly is normally already waiting on the pipe. Opening a
  // FIFO for writing blocks until a reader has it open.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The unnamed stream is destroyed at the end of this statement, which closes the write end;
    // that close is the end of file kly needs to finish the transfer.
    std::ofstream(fifo, std::ios::binary) << data;
  });
  const auto fed = runKly({"send", fifo, "--to", "BX726-A", "--verify"});
  // Joined before anything else can leave the test: destroying a thread that is still joinable
  // terminates the whole process.
  writer.join();
  EXPECT_EQ(fed.status, 0) << fed.err;
  EXPECT_THAT(fed.out, HasSubstr("8192 bytes came back on FFF1, identical"));

  // Nobody opens the other end: kly waits for it, and the first Ctrl-C ends that wait.
  KlyRun run;
  // The signal comes at 1.5 seconds, to leave kly time to start and reach its wait for a writer.
  run.signals = {{1.5, SIGINT}};
  const auto waiting = runKly({"send", fifo, "--to", "BX726-A"}, run);
  EXPECT_EQ(waiting.status, 130) << waiting.err;
  // Measured from the signal and not from the start, so a slow start of the process does not count
  // against the limit of one second.
  EXPECT_LT(waiting.exitedAfter - waiting.lastSignalAfter, 1.0);
  ::unlink(fifo.c_str());
}

// Sends from a source without an end and compares resident memory at two moments of the same run:
// data must pass through without piling up.
TEST(KlySend, AnEndlessSourceKeepsItsMemoryAndSigtermEndsItWithinASecond) {
  // Under AddressSanitizer, freed memory held back in its quarantine would look like growth.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Appended behind whatever the variable already holds, so existing sanitizer settings stay in
  // force. With the variable unset the text begins with a colon, which is just a separator. The
  // change lasts for the rest of this test process.
  const std::string options = std::string(asan == nullptr ? "" : asan) +
                              ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  ::setenv("ASAN_OPTIONS", options.c_str(), 1);
  KlyRun run;
  // The first sample lies after the start-up allocations, and the signal at 3.1 seconds comes
  // after the second sample, because the process must still be alive to be measured.
  run.sampleMemoryAt = {1.0, 3.0};
  run.signals = {{3.1, SIGTERM}};
  // The inner call puts --baud after the subcommand, the outer one puts the link options before
  // it.
  const auto result = runKly(
      with(quickLink, with({"--sink", "send", "/dev/zero", "--to", "BX726-A"}, quickUart)), run);
  EXPECT_EQ(result.status, 143) << result.err;
  EXPECT_LT(result.exitedAfter - result.lastSignalAfter, 1.0);
  // MatchesRegex has to match the entire text, hence the filler at both ends for the other lines.
  // The count has no "of N bytes" because /dev/zero has no size to report.
  EXPECT_THAT(result.err, MatchesRegex("(.|\n)*terminated \\(SIGTERM\\); the link is closed; "
                                       "[0-9]+ bytes handed to the link(.|\n)*"));
  // Asserted, since the comparison below indexes both samples and a process that ended early could
  // leave fewer.
  ASSERT_EQ(result.memoryKb.size(), 2u);
  // Two more seconds of data, hundreds of kilobytes, and no more memory for them.
  EXPECT_LT(result.memoryKb[1], result.memoryKb[0] + 1024) << result.memoryKb[0];
}

// One command line that must fail, with the exit status and the message it must give.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  std::vector<std::string> arguments;
  int status;
  // Being a regular expression, it needs its parentheses escaped; the test adds the filler that
  // lets it stand anywhere in the text.
  std::string message;  // regular expression on standard error
};

// Test names carry the case's name; no need to print its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class KlyFailure : public ::testing::TestWithParam<FailureCase> {};

// Checks status and message together: scripts act on the number, people on the text, and neither
// may change without the other being looked at.
TEST_P(KlyFailure, GivesItsMessageAndExitStatus) {
  const auto& c = GetParam();
  const auto result = runKly(c.arguments);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_THAT(result.err, MatchesRegex("(.|\n)*" + c.message + "(.|\n)*"));
}

// Written while static objects are initialized, before main, so its path is ready when the
// parameter table below is built. The log and text tests further down use it too. Its 8192 bytes
// are the total that the messages in the table name.
const std::string file8k = writeTestFile("fault", std::size_t{8} * 1024);
// Small packets make the manager poll every millisecond, so its 5000-poll waits end in seconds.
const std::vector<std::string> smallPackets = {"--mtu", "103", "--fault-after", "2048"};

// The table fixes which status stands for which kind of failure: 2 a bad command line, 3 an
// unreadable source, 5 no such device, 6 no connection, 7 a lost link, 8 a device without the
// bridge service, 9 a refused write, 10 a wait for buffer or acknowledgement that ran out, 11
// settings not confirmed. Transfer faults start after 2048 of 8192 bytes, so they strike in the
// middle. A stalled chip may be noticed by either of two waits, so that case accepts both texts.
INSTANTIATE_TEST_SUITE_P(
    Faults, KlyFailure,
    ::testing::Values(
        FailureCase{"NeverConnects",
                    {"--fault", "never-connect", "send", file8k, "--to", "BX726-A"},
                    6,
                    "连接超时 \\(connection timed out: BX726-A\\)"},
        FailureCase{"LinkLostMidTransfer",
                    with(smallPackets, {"--fault", "link-loss", "send", file8k, "--to", "BX726-A"}),
                    7,
                    "已断开连接 \\(link lost\\); [0-9]+ of 8192 bytes handed to the link, "
                    "[0-9]+ acknowledged by the chip"},
        FailureCase{"StalledBuffer",
                    with(smallPackets, {"--fault", "stall", "send", file8k, "--to", "BX726-B"}), 10,
                    "(等待缓存超时|等待应答超时) \\(.*\\).*of 8192 bytes handed"},
        FailureCase{
            "LostConfirmations",
            with(smallPackets, {"--fault", "lost-confirm", "send", file8k, "--to", "BX726-A"}), 10,
            "等待应答超时 \\(the chip never acknowledged a write\\)"},
        FailureCase{
            "WriteConfirmedWithAnError",
            with(smallPackets, {"--fault", "refuse-writes", "send", file8k, "--to", "BX726-A"}), 9,
            "the chip refused the write ending at byte [0-9]+: .*refused.*; "
            "[0-9]+ of 8192 bytes handed to the link, [0-9]+ acknowledged by the chip"},
        FailureCase{"NoReply",
                    {"--fault", "stall", "--fault-after", "0", "config", "--to", "BX726-A",
                     "--baud", "9600"},
                    11,
                    "BX726-A did not confirm the manager's modem-line command within"},
        // A reply confirming settings other than those asked fails, naming both.
        FailureCase{"OtherSettingsConfirmed",
                    {"--fault", "keep-baud", "config", "--to", "BX726-A", "--baud", "9600"},
                    11,
                    "the chip confirmed 115200 baud, 8 data bits, 1 stop bit, no parity instead "
                    "of 9600 baud, 8 data bits, 1 stop bit, no parity"},
        FailureCase{
            "NotABridge",
            {"send", file8k, "--to", "HR-Sensor 42"},
            8,
            "HR-Sensor 42 has no bridge service \\(FFF1, FFF2, FFF3\\): no FFF1, FFF2, FFF3"},
        FailureCase{"NoSuchDevice", {"send", file8k, "--to", "BX726-Z"}, 5, "no such device"},
        FailureCase{"MissingFile",
                    {"send", "/nonexistent/kly.bin", "--to", "BX726-A"},
                    3,
                    "cannot read /nonexistent/kly.bin: No such file"},
        FailureCase{"Directory", {"send", "/", "--to", "BX726-A"}, 3, "it is a directory"},
        FailureCase{"NothingToConfigure", {"config", "--to", "BX726-A"}, 2, "nothing to configure"},
        FailureCase{"UnknownFault", {"--fault", "melt", "scan"}, 2, "melt"}),
    [](const auto& info) { return info.param.name; });

// Checks the acknowledged count against exact values at three drop points, and orders the three
// counts: acknowledged is at most what the chip took, which is at most what was handed to the
// link.
TEST(KlyCounts, AcknowledgedIsWhatTheChipConfirmedWhenTheLinkDrops) {
  // 100-byte chunks, every sixth (600 bytes) with response. The chip takes the bytes up to
  // the first packet past N, then the link drops; what it confirmed is everything up to its
  // last confirmed write with response, never more than it took.
  const auto file = writeTestFile("link-loss", std::size_t{64} * 1024);
  struct Case {
    std::uint64_t after;
    std::uint64_t taken;  // bytes the chip took
    std::uint64_t acknowledged;
  };
  // Worked through for 4096: the first packet boundary past it is 4100, or 41 chunks; six full
  // groups of six fit in, so 36 chunks, 3600 bytes, are confirmed. For 16384 it is 164 chunks, 27
  // groups and 16200 bytes. For 1 a single chunk is taken and no group is complete, so nothing is
  // confirmed.
  for (const Case c : {Case{1, 100, 0}, Case{4096, 4100, 3600}, Case{16384, 16400, 16200}}) {
    SCOPED_TRACE(c.after);
    const auto result = runKly({"--json", "--mtu", "103", "--fault", "link-loss", "--fault-after",
                                std::to_string(c.after), "send", file, "--to", "BX726-A"});
    EXPECT_EQ(result.status, 7);
    // Even a failed run must leave a parseable document on standard output; its status field
    // repeats the exit status.
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["status"], 7);
    EXPECT_EQ(json["message"], "link lost");
    EXPECT_EQ(json["managerMessage"], "已断开连接");
    EXPECT_EQ(json["total"], 65536);
    EXPECT_EQ(json["acknowledgedByChip"], c.acknowledged);
    EXPECT_LE(json["acknowledgedByChip"].get<std::uint64_t>(), c.taken);
    // A lower bound only: packets can have been handed over and still be on their way when the
    // link drops, so the exact number depends on timing.
    EXPECT_GE(json["handedToLink"].get<std::uint64_t>(), c.taken);
  }
}

// Stops a transfer with each of three signals and expects an orderly end that still reports both
// byte counts.
TEST(KlyInterrupt, CtrlCSigtermAndSighupCloseTheLinkAndSayHowFarItGot) {
  const auto file = writeTestFile("interrupted", std::size_t{64} * 1024);
  struct Case {
    int signal;
    int status;
    std::string message;
  };
  // The statuses are 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15 gives 143, SIGHUP
  // 1 gives 129.
  for (const Case& c : {Case{SIGINT, 130, "interrupted \\(Ctrl-C\\)"},
                        Case{SIGTERM, 143, "terminated \\(SIGTERM\\)"},
                        Case{SIGHUP, 129, "hung up \\(SIGHUP\\)"}}) {
    KlyRun run;
    // The signal has to land inside the transfer. The 64 KiB file must therefore take longer than
    // 1.5 seconds at the default link and UART settings; with a smaller file or a faster link kly
    // could finish first and exit with 0.
    run.signals = {{1.5, c.signal}};
    const auto result = runKly({"send", file, "--to", "BX726-A"}, run);
    EXPECT_EQ(result.status, c.status);
    EXPECT_THAT(result.err,
                MatchesRegex("(.|\n)*" + c.message +
                             "; the link is closed; [0-9]+ of 65536 bytes handed to the link, "
                             "[0-9]+ acknowledged by the chip(.|\n)*"));
  }
}

// A closing terminal hangs up every command that runs for a while: each ends as documented, and
// pty takes its --link away.
TEST(KlyInterrupt, SighupEndsEveryCommandAndPtyRemovesItsLink) {
  const std::string link = ::testing::TempDir() + "klyhup-" + std::to_string(::getpid());
  // These commands would all still be running when the signal comes: a scan of 30 seconds, a
  // source without an end, and two that serve until stopped. Port 0 lets the system choose a free
  // port, so parallel runs do not collide.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"scan", "--seconds", "30"},
           {"--sink", "send", "/dev/zero", "--to", "BX726-A"},
           {"pty", "--to", "BX726-A", "--link", link},
           {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    KlyRun run;
    run.signals = {{1.5, SIGHUP}};
    const auto result = runKly(arguments, run);
    EXPECT_EQ(result.status, 129) << result.err;
    EXPECT_THAT(result.err, HasSubstr("hung up (SIGHUP)"));
    struct stat info {};
    // The check uses lstat, which looks at the link itself. With stat, a link left behind but
    // pointing to a terminal that is gone would fail as well and pass for a removed one.
    EXPECT_NE(::lstat(link.c_str(), &info), 0) << "the --link is left behind";
  }
}

// Uses the largest latency the option accepts, 5000 milliseconds, so a time limit that ignored the
// latency would end the set-up before its answers could come.
TEST(KlySetup, ASlowLinkGetsTheTimeItsLatencyNeeds) {
  // Every request takes five seconds to answer: discovery alone takes ten.
  const auto result = runKly({"--latency", "5000", "config", "--to", "BX726-A", "--rts", "0"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("RTS off"));
}

// Sends standard output to /dev/full, where writes fail with "No space left on device", and
// expects status 1 from successful and failing commands alike.
TEST(KlyOutput, AWriteErrorOnStandardOutputIsAFailure) {
  const auto file = writeTestFile("full", 2048);
  // The case with BX726-Z would end with status 5 by itself. Here it must give 1, so a lost report
  // outranks the command's own failure.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"scan", "--seconds", "0.3"},
           {"--json", "scan", "--seconds", "0.3"},
           {"send", file, "--to", "BX726-A"},
           {"--json", "send", file, "--to", "BX726-A"},
           {"--json", "send", file, "--to", "BX726-Z"},
           {"config", "--to", "BX726-A", "--dtr", "0"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    KlyRun run;
    run.stdoutPath = "/dev/full";
    const auto result = runKly(arguments, run);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("cannot write standard output: No space left on device"));
  }
  KlyRun run;
  run.stdoutPath = "/dev/full";
  // The echo of this line is what term then fails to write; without input there would be no
  // received data to print.
  run.input = "lost\n";
  const auto term = runKly({"term", "--to", "BX726-A"}, run);
  EXPECT_EQ(term.status, 1);
  EXPECT_THAT(term.err, HasSubstr("cannot write standard output"));
}

// Parses the standard output of several commands as JSON, then looks at single fields for a
// success, three kinds of failure and the line-by-line events of term.
TEST(KlyJson, EveryCommandAndFailureIsOneDocumentOrJsonLines) {
  const auto file = writeTestFile("json", 4096);
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--json", "--log", "send", file, "--to", "BX726-A", "--verify"},
           {"--json", "config", "--to", "BX726-B", "--baud", "9600"},
           with(fastLink, {"--json", "demo", "--size", "4096"}),
       }) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const auto result = runKly(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    // parse accepts one document and throws on anything after it, so a stray progress or log line
    // on standard output fails the test here.
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_TRUE(json.is_object());
  }
  const auto sent = nlohmann::json::parse(
      runKly({"--json", "--log", "send", file, "--to", "BX726-A", "--verify"}).out);
  EXPECT_EQ(sent["acknowledgedByChip"], 4096);
  EXPECT_EQ(sent["receivedOnFFF1"], 4096);
  EXPECT_EQ(sent["verified"], true);
  EXPECT_FALSE(sent["log"].empty());

  // Failures: the status, the English message, the manager's own text, the log.
  const auto lost =
      runKly({"--json", "--log", "--fault", "never-connect", "send", file, "--to", "BX726-A"});
  EXPECT_EQ(lost.status, 6);
  const auto failure = nlohmann::json::parse(lost.out);
  EXPECT_EQ(failure["status"], 6);
  EXPECT_EQ(failure["message"], "connection timed out: BX726-A");
  EXPECT_EQ(failure["managerMessage"], "连接超时");
  EXPECT_THAT(failure["log"].dump(), HasSubstr("外设连接超时"));
  const auto missing = runKly({"--json", "send", "/nonexistent", "--to", "BX726-A"});
  EXPECT_EQ(nlohmann::json::parse(missing.out)["status"], 3);
  // A command line that is refused must still answer in JSON, so --json has to take effect
  // although a later option is bad.
  const auto usage = runKly({"--json", "--latency", "nan", "scan"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_THAT(nlohmann::json::parse(usage.out)["message"].get<std::string>(),
              HasSubstr("'nan' is not a number"));

  // term: one object per line, from connected to end.
  const auto term = runKly({"--json", "term", "--to", "BX726-A"}, "hi\n");
  ASSERT_EQ(term.status, 0) << term.err;
  std::istringstream lines(term.out);
  std::vector<std::string> events;
  std::string received;
  // Each line is parsed by itself; a document spread over several lines would throw at its first
  // one.
  for (std::string line; std::getline(lines, line);) {
    const auto event = nlohmann::json::parse(line);
    events.push_back(event["event"]);
    if (event["event"] == "received") {
      // The echo may arrive in one piece or several. Joining the hex text makes the check below
      // independent of how the bytes were split.
      received += event["hex"];
    }
  }
  EXPECT_EQ(events.front(), "connected");
  EXPECT_EQ(events.back(), "end");
  // "hi" and the line break as two hex digits a byte: 68, 69, 0a.
  EXPECT_EQ(received, "68690a");
}

// The log matters most after a failure, so it must appear on standard output although the command
// ends with status 6.
TEST(KlyLog, IsPrintedWhenTheCommandFails) {
  const auto result =
      runKly({"--log", "--fault", "never-connect", "send", file8k, "--to", "BX726-A"});
  EXPECT_EQ(result.status, 6);
  EXPECT_THAT(result.out,
              AllOf(HasSubstr("manager log:"),
                    HasSubstr("外设连接超时、取消连接 (peripheral connection timed out")));
}

// Gives kly one bad value at a time and expects status 2 and a message naming the option or the
// value.
TEST(KlyOptions, BadValuesAreRefusedInPlainWords) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Several values are there because common parsers let them through: strtod reads "nan" and
  // "inf", strtoull accepts "-1" and wraps it, and NaN compares false with both ends of a range.
  // 4294967297 is 2 to the power 32 plus 1, so a port narrowed to 32 bits before its check would
  // look like port 1. The file "x" need not exist: a missing file would give status 3, so status 2
  // also shows that options are judged before the source is opened.
  const std::vector<Case> cases = {
      {{"--fault-after", "-1", "scan"}, "--fault-after: '-1' is not a whole number"},
      {{"--drain-rate", "nan", "scan"}, "--drain-rate: 'nan' is not a number above 0"},
      {{"--drain-rate", "0", "scan"}, "--drain-rate: '0' is not a number above 0, up to 100000"},
      {{"--latency", "nan", "scan"}, "--latency: 'nan' is not a number from 0 to 5000"},
      {{"--latency", "inf", "scan"}, "--latency: 'inf' is not a number"},
      {{"--modem-inputs", "cts,,ri", "scan"}, "--modem-inputs: 'cts,,ri' is not a list of cts"},
      {{"--modem-inputs", "", "scan"}, "--modem-inputs: '' is not a list of cts"},
      {{"scan", "--seconds", "nan"}, "--seconds: 'nan' is not a number"},
      {{"send", "x", "--to", "BX726-A", "--idle-timeout", "nan"}, "--idle-timeout: 'nan'"},
      {{"send", "x", "--to", ""}, "--to: give a device name or identifier"},
      {{"send", "", "--to", "BX726-A"}, "give a file name"},
      {{"config", "--to", "BX726-A", "--baud", "1"}, "--baud: '1' is not a whole number from 1200"},
      {{"send", "x", "--to", "BX726-A", "--baud", "1"},
       "--baud: '1' is not a whole number from 1200"},
      {{"config", "--to", "BX726-A", "--data-bits", "0"},
       "--data-bits: '0' is not a whole number from 5 to 8"},
      {{"config", "--to", "BX726-A", "--stop-bits", "9"},
       "--stop-bits: '9' is not a whole number from 1 to 2"},
      {{"config", "--to", "BX726-A", "--parity", "200"},
       "--parity: '200' is not a whole number from 0 to 4"},
      {{"config", "--to", "BX726-A", "--dtr", "2"}, "--dtr: '2' is not a whole number from 0 to 1"},
      {{"demo", "--size", "-1"}, "--size: '-1' is not a whole number"},
      {{"serve", "--to", "BX726-A", "--listen", "127.0.0.1:65536"},
       "--listen 127.0.0.1:65536: the port is a number from 1 to 65535"},
      {{"serve", "--to", "BX726-A", "--listen", "127.0.0.1:4294967297"}, "the port is a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const auto result = runKly(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
}

// A port someone else listens on is no bad command line.
TEST(KlyServeListen, APortInUseEndsWithStatus3) {
  // Stays in scope, and so keeps the port taken, until kly has run.
  const platform::FileDescriptor other(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The address was zeroed, so its port is 0 and the system picks a free one; getsockname below
  // fills in the number that was chosen.
  ASSERT_EQ(::bind(other.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(other.get(), 1), 0);
  ::getsockname(other.get(), reinterpret_cast<sockaddr*>(&address), &size);
  // The port is stored in network byte order and must be converted before it is printed.
  const std::string listen = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const auto result = runKly({"serve", "--to", "BX726-A", "--listen", listen});
  EXPECT_EQ(result.status, 3);
  EXPECT_THAT(result.err, HasSubstr("--listen " + listen + ": the port is in use"));
}

// Sets some values and leaves others out. Data bits, stop bits and DTR are not on the command
// line, yet the report names them with the values they keep: 8, 1 and on.
TEST(KlyConfig, PrintsWhatTheChipConfirmed) {
  const auto result = runKly({"config", "--to", "BX726-B", "--baud", "9600", "--parity", "2",
                              "--flow", "0", "--rts", "0"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, AllOf(HasSubstr("9600 baud, 8 data bits, 1 stop bit, even parity"),
                                HasSubstr("flow control off, DTR on, RTS off")));
}

// Compares the chip's answer both as parsed fields and as raw hex. With only --baud given there is
// nothing to report on the modem lines, so that key must be absent and not empty.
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

// Ten thousand typed lines, a megabyte of every byte value, and a last line without its line
// break: every byte comes back as it was given.
std::string termInput(int kind) {
  if (kind == 0) {
    std::string lines;
    // The lines grow from one to five digits: 38894 digits and 10000 line breaks make 48894 bytes.
    for (int i = 1; i <= 10000; ++i) {
      lines += std::to_string(i) + "\n";
    }
    return lines;
  }
  if (kind == 1) {
    // Exactly 1048576 bytes, read back from the file so that the input and the expected echo are
    // the same string.
    return contents(writeTestFile("term-binary", std::size_t{1} << 20));
  }
  // Reached for kind 2. Input that ends without a line break shows whether the rest is sent at end
  // of file instead of being held for a line end.
  return "a last line without its line break";
}

// The parameter is the kind passed to termInput.
class KlyTermEcho : public ::testing::TestWithParam<int> {};

TEST_P(KlyTermEcho, EveryByteComesBackAsItWasGiven) {
  const std::string input = termInput(GetParam());
  const auto result = runKly(with(quickLink, with({"term", "--to", "BX726-B"}, quickUart)), input);
  ASSERT_EQ(result.status, 0) << result.err;
  // Compared as a boolean on purpose: EXPECT_EQ would print both strings, up to a megabyte each,
  // when they differ. The sizes are enough to tell loss from damage.
  EXPECT_TRUE(result.out == input)
      << result.out.size() << " of " << input.size() << " bytes came back";
  // The same number must appear three times, as handed over, acknowledged and returned: the
  // closing line may not be printed before the last echo is in.
  const std::string count = std::to_string(input.size());
  EXPECT_THAT(result.err,
              HasSubstr("-- disconnected; " + count + " bytes handed to the link, " + count +
                        " acknowledged by the chip, " + count + " came back on FFF1"));
}

std::string termInputName(const ::testing::TestParamInfo<int>& info) {
  // The order has to follow the branches of termInput. A new kind needs a branch there, a name
  // here and a value in the list below; at() throws if the name is forgotten.
  constexpr std::array<const char*, 3> names = {"TenThousandLines", "OneMebibyteOfBinary",
                                                "NoFinalNewline"};
  return names.at(static_cast<std::size_t>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Inputs, KlyTermEcho, ::testing::Values(0, 1, 2), termInputName);

// "AB" and the line break must come out as 41, 42 and 0a in lower case, closed by one line break
// of the display's own.
TEST(KlyTerm, HexShowsTheReceivedBytes) {
  const auto result = runKly({"term", "--to", "BX726-A", "--hex"}, "AB\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "41420a\n");
}

// Collects many of the manager's texts in one run that fails by a lost link, and requires an
// English part in brackets on each line with Chinese in it.
TEST(KlyText, EveryChineseTextHasItsEnglishBeside) {
  // The manager's console lines (--debug), its log (--log) and a failure of its own.
  const auto result = runKly({"--debug", "--log", "--mtu", "103", "--fault", "link-loss",
                              "--fault-after", "1000", "send", file8k, "--to", "BX726-A"});
  EXPECT_EQ(result.status, 7);
  std::size_t chinese = 0;
  // Both streams are joined, since the log goes to standard output and console lines and errors go
  // to standard error.
  std::istringstream lines(result.out + result.err);
  for (std::string line; std::getline(lines, line);) {
    // UTF-8 of the CJK block starts with 0xE4 to 0xE9.
    const bool hasChinese = std::ranges::any_of(line, [](char c) {
      // char may be signed, in which case these bytes would be negative and never reach 0xE4.
      // Continuation bytes run from 0x80 to 0xBF, so they cannot be mistaken for a lead byte.
      const auto b = static_cast<unsigned char>(c);
      return b >= 0xE4 && b <= 0xE9;
    });
    if (hasChinese) {
      ++chinese;
      // The bracket must begin with a letter and hold just letters, spaces and a few marks, so a
      // bracket with numbers or with Chinese inside does not count as the translation.
      EXPECT_THAT(line, MatchesRegex(".*\\([a-zA-Z][a-zA-Z ,:-]*\\).*")) << line;
    }
  }
  // Guards against passing on nothing: with no Chinese lines the loop above would check no line at
  // all.
  EXPECT_GT(chinese, 20u);
}

// Runs demo without a size and looks for its eight steps, the 65536 bytes it sends by default, and
// the log.
TEST(KlyDemo, RunsTheWholeRoadAndExitsZero) {
  const auto result = runKly(with(fastLink, {"--log", "demo"}));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // Each heading is searched for in the whole output, so this shows that the steps were printed,
  // not in which order.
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
