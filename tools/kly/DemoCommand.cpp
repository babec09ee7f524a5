/*
 * Adds the demo subcommand, a scripted run over one link that stops at the first failure by
 * throwing ToolFailure. It powers on, scans, picks a chip by name, connects, shows the modem and
 * serial replies, then sends generated bytes and compares them with what the chip loops back. The
 * order matters: the replies and received bytes it reads are those the session has gathered since
 * connecting, and each step is timed between begin() and done().
 */
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <string>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/CmdUtils.h"
#include "KLYBLELibrary/ParseUtils.h"
#include "platform/bluetooth/CBService.h"
#include "tools/kly/Command.h"
#include "tools/kly/Echo.h"
#include "tools/kly/ExitStatus.h"
#include "tools/kly/ProgressBar.h"
#include "tools/kly/Quantities.h"
#include "tools/kly/Session.h"
#include "tools/kly/Terminal.h"
#include "tools/kly/Transfer.h"
#include "tools/kly/TransferReport.h"

namespace kly::tool {

namespace {

// Must equal the number of done() calls in runDemo, as it is the total printed in each "[n/8]".
constexpr int stepCount = 8;
constexpr auto findDeadline = platform::seconds(3.0);
constexpr auto replyDeadline = platform::seconds(2.0);
constexpr auto idleDeadline = platform::seconds(90.0);

struct DemoOptions {
  // The subcommand's description states 64 KiB in words, so change both together.
  std::size_t size = std::size_t{64} * 1024;
  std::int64_t baud = 921600;
  double scanSeconds = 0.5;
};

// One line per step: number, name, what happened and how long it took.
class Steps {
 public:
  void begin() { start_ = std::chrono::steady_clock::now(); }
  // Does not restart the clock, so each step needs its own begin(). The flush shows the line at
  // once even when stdout is a pipe.
  void done(const std::string& name, const std::string& summary) {
    std::printf("[%d/%d] %-12s %s (%s)\n", ++number_, stepCount, name.c_str(), summary.c_str(),
                formatSeconds(secondsOf(std::chrono::steady_clock::now() - start_)).c_str());
    std::fflush(stdout);
  }

 private:
  int number_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// Bytes that are not a short repeating pattern, so a lost or repeated chunk shows.
platform::ByteData demoData(std::size_t size) {
  platform::ByteData data(size);
  // The fixed start value gives the same bytes on every run, the first being 0xf1.
  std::uint32_t state = 0x726u;
  for (auto& byte : data) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat quickly; the lowest one
    // just alternates.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return data;
}

std::string hex(const platform::ByteData& bytes) {
  std::string text;
  for (const auto b : bytes) {
    // Room for a space, two digits and the terminating zero; the first byte gets no space, so 6
    // and 255 give "06 ff".
    char pair[4];
    std::snprintf(pair, sizeof pair, "%s%02x", text.empty() ? "" : " ", b);
    text += pair;
  }
  return text;
}

std::string characteristicList(const platform::CBPeripheral& peripheral) {
  std::string text;
  for (const auto& service : peripheral.services()) {
    text += (text.empty() ? "" : "; ") + service->UUID().UUIDString() + ":";
    for (const auto& characteristic : service->characteristics()) {
      text += " " + characteristic->UUID().UUIDString();
    }
  }
  return text;
}

void runDemo(const DemoOptions& options, CommandContext& context) {
  std::printf("kly demo: the typical road on the simulated bridge chip\n");
  Steps steps;

  steps.begin();
  const auto session = startSession(context);
  steps.done("power on", "adapter powered on, the manager scans for every advertiser");

  steps.begin();
  std::shared_ptr<platform::CBPeripheral> chip;
  // Keeps the first match in the order seen; an advertiser without a name counts as "" and is
  // passed over.
  const auto chipFound = [&] {
    for (const auto& advertiser : session->advertisers()) {
      if (advertiser.peripheral->name().value_or("").find("BX726") != std::string::npos) {
        chip = advertiser.peripheral;
        return true;
      }
    }
    return false;
  };
  // The condition never holds, so this scans for the full time and lets other advertisers be
  // counted, even if the chip shows up at once.
  session->waitFor([] { return false; }, platform::seconds(options.scanSeconds));
  if (!session->waitFor(chipFound, findDeadline)) {
    throw ToolFailure(ExitStatus::noSuchDevice, "no bridge chip (name containing BX726) found");
  }
  // chip was taken from this same list, so find has an entry to return.
  const auto rssi = std::ranges::find(session->advertisers(), chip, &Advertiser::peripheral)->rssi;
  steps.done("scan", std::to_string(session->advertisers().size()) + " advertisers, chose " +
                         *chip->name() + " " + chip->identifier() + " at " + std::to_string(rssi) +
                         " dBm");

  steps.begin();
  session->connect(chip);
  steps.done("connect", "connected, services and characteristics set up");
  auto& manager = session->manager();
  // connect() has already waited for the characteristics, so this step only reads them and its
  // time is close to zero.
  steps.begin();
  steps.done("discovery", characteristicList(*chip) + "; write limits " +
                              std::to_string(manager.writeWithoutMaxLen()) + " / " +
                              std::to_string(manager.writeWithMaxLen()) + " bytes");

  steps.begin();
  // Built for display only; nothing is sent here. The wait is for a 0x87 reply since connecting,
  // and it ends at once if that is already in.
  const auto modemCommand = CmdUtils::cmdSetSerialModem(1, 1, 1);
  if (!session->waitFor([&] { return session->reply(0x87).has_value(); }, replyDeadline)) {
    throw ToolFailure(ExitStatus::noReply, "reply 0x87 to the modem-line command not received");
  }
  const auto modem = ParseUtils::paramsSerialModem(*session->reply(0x87));
  steps.done("modem lines", "manager sent " + hex(modemCommand) + ", reply " +
                                hex(*session->reply(0x87)) + ": flow " +
                                std::to_string(modem.flow) + ", DTR " + std::to_string(modem.dtr) +
                                ", RTS " + std::to_string(modem.rts));

  steps.begin();
  const auto serialCommand = CmdUtils::cmdSetSerialBaud(options.baud, 8, 1, 0);
  const auto serialReply = session->request(serialCommand, 0x86, replyDeadline);
  const auto serial = ParseUtils::paramsSerialBaud(serialReply);
  steps.done("serial port", "sent " + hex(serialCommand) + ", reply " + hex(serialReply) + ": " +
                                std::to_string(serial.baudRate) + " baud, " +
                                std::to_string(serial.dataBit) + " data bits, " +
                                std::to_string(serial.stopBit) + " stop bit, parity " +
                                std::to_string(serial.parity));

  steps.begin();
  const auto data = demoData(options.size);
  ProgressBar progress(stdout, isTerminal(stdout), data.size());
  const auto result = Transfer(*session, data).run(&progress, idleDeadline);
  // Compares everything received since connecting, so any byte that arrived on FFF1 before the
  // transfer would shift the comparison.
  const auto echo = awaitEcho(*session, data);
  // A short echo fails too: if 65536 bytes were sent and only the first 65000 came back, the
  // difference is reported at byte 65000.
  if (!echo.matches()) {
    throw ToolFailure(ExitStatus::verifyMismatch,
                      "what came back differs from what was sent at byte " +
                          std::to_string(*echo.firstDifference));
  }
  steps.done("send", formatBytes(result.confirmed) + " confirmed by the write callbacks, " +
                         formatRate(static_cast<double>(result.confirmed) / result.seconds) +
                         ", all of it came back identical");

  steps.begin();
  session->disconnect();
  steps.done("disconnect", "link closed");

  std::printf("\nsummary:\n%s", transferSummary(result, echo).c_str());
  printManagerLog(context, *session);
}

}  // namespace

void addDemoCommand(CLI::App& app, CommandRun& chosen) {
  auto options = std::make_shared<DemoOptions>();
  auto* command = app.add_subcommand(
      "demo", "Power on, scan, connect, configure, send 64 KiB and verify, on the simulated chip");
  // The default shown in the help is read from the field now, so the field must already hold it.
  // The upper limit is 64 MiB.
  command->add_option("--size", options->size, "Bytes to send")
      ->check(CLI::Range(std::size_t{1}, std::size_t{64} << 20))
      ->capture_default_str();
  command->add_option("--baud", options->baud, "UART baud rate set on the chip")
      ->check(CLI::Range(1200, 4000000))
      ->capture_default_str();
  command->callback([options, &chosen] {
    chosen = [options](CommandContext& context) { runDemo(*options, context); };
  });
}

}  // namespace kly::tool
