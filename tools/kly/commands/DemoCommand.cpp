/*
 * Takes the link through one set tour and reports each stage as it ends. runDemo opens a session,
 * chooses the first advertiser whose name contains BX726, connects, sets the UART, streams
 * generated bytes while their echo is checked, and disconnects. One Steps object brackets each
 * stage with begin and done, and either prints a line at once or gathers objects for the JSON
 * written at the end. A ToolFailure leaves runDemo straight away, so in JSON mode the steps
 * gathered until then are not printed.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/CmdUtils.h"
#include "platform/bluetooth/CBService.h"
#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/cli/Output.h"
#include "tools/kly/cli/ProgressBar.h"
#include "tools/kly/cli/Quantities.h"
#include "tools/kly/cli/Terminal.h"
#include "tools/kly/commands/Command.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/kly/stream/ByteStream.h"
#include "tools/kly/stream/EchoCheck.h"
#include "tools/kly/stream/PatternSource.h"
#include "tools/kly/stream/StreamReport.h"
#include "tools/kly/uart/SerialSettings.h"
#include "tools/options/Validators.h"

namespace kly::tool {

namespace {

// Must equal the number of done calls in runDemo. It is only the total shown in "[3/8]", so a step
// added there without a change here would print as "[9/8]".
constexpr int stepCount = 8;

struct DemoOptions {
  std::uint64_t size = std::uint64_t{64} * 1024;
  std::int64_t baud = 921600;
  // No option sets this: the scan step listens for half a second before it looks for the chip.
  double scanSeconds = 0.5;
};

// One line per step on standard output (number, name, what happened, how long it took), or
// one object per step in the JSON document.
class Steps {
 public:
  explicit Steps(bool json) : json_(json) {}
  void begin() { start_ = std::chrono::steady_clock::now(); }
  // Measures from the last begin, so each done needs a begin before it; without one the time would
  // also cover the previous step. The number rises here, so a step that throws never takes one.
  void done(const std::string& name, const std::string& summary) {
    const double seconds = secondsOf(std::chrono::steady_clock::now() - start_);
    ++number_;
    if (json_) {
      steps_.push_back(
          {{"step", number_}, {"name", name}, {"summary", summary}, {"seconds", seconds}});
      return;
    }
    // "[8/8] " is 6 characters, the padded name 12 and the last space 1: 19 and the terminating
    // zero. A name longer than 12 is not cut by the padding but shifts the summary to the right.
    char head[32];
    std::snprintf(head, sizeof head, "[%d/%d] %-12s ", number_, stepCount, name.c_str());
    writeOut(head + summary + " (" + formatSeconds(seconds) + ")\n");
  }
  const nlohmann::ordered_json& json() const { return steps_; }

 private:
  bool json_;
  int number_ = 0;
  std::chrono::steady_clock::time_point start_;
  nlohmann::ordered_json steps_ = nlohmann::ordered_json::array();
};

// Two lower-case digits for each byte with a space between: 0x87 and 0x01 give "87 01", and no
// bytes give an empty string.
std::string hex(const platform::ByteData& bytes) {
  std::string text;
  for (const auto b : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%s%02x", text.empty() ? "" : " ", b);
    text += pair;
  }
  return text;
}

// Gives text of the form "A: B C; D: E", a service before its characteristics. A service without
// characteristics still shows, with nothing after its colon.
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
  const bool json = context.options.json;
  if (!json) {
    writeOut("kly demo: the typical road on the simulated bridge chip\n");
  }
  Steps steps(json);

  steps.begin();
  const auto session = startSession(context);
  steps.done("power on", "adapter powered on, the manager scans for every advertiser");

  steps.begin();
  std::shared_ptr<platform::CBPeripheral> chip;
  // Sets chip as a side effect of the test that succeeds, and leaves it null otherwise. An
  // advertiser without a name counts as an empty name and so cannot match.
  const auto chipFound = [&] {
    for (const auto& advertiser : session->advertisers()) {
      if (advertiser.peripheral->name().value_or("").find("BX726") != std::string::npos) {
        chip = advertiser.peripheral;
        return true;
      }
    }
    return false;
  };
  // This predicate is never true, so the wait does not stop at the first chip heard and the count
  // reported below covers the scan time.
  session->waitFor([] { return false; }, platform::seconds(options.scanSeconds));
  session->requireScanning();
  if (!session->waitFor(chipFound, session->timing().find())) {
    throw ToolFailure(ExitStatus::noSuchDevice, "no bridge chip (name containing BX726) found");
  }
  // The search finds the entry that chipFound took chip from, so its result is used without a test
  // for the end. The name is read the same way below: only a name that is present can contain
  // BX726.
  const auto rssi = std::ranges::find(session->advertisers(), chip, &Advertiser::peripheral)->rssi;
  steps.done("scan", std::to_string(session->advertisers().size()) + " advertisers, chose " +
                         *chip->name() + " " + chip->identifier() + " at " + std::to_string(rssi) +
                         " dBm");

  steps.begin();
  session->connect(chip);
  steps.done("connect", "connected, services and characteristics set up");
  auto& manager = session->manager();
  // connect has already set up the services, so this step only reports them and its time is that
  // of building the text.
  steps.begin();
  steps.done("discovery", characteristicList(*chip) + "; write limits " +
                              std::to_string(manager.writeWithoutMaxLen()) + " / " +
                              std::to_string(manager.writeWithMaxLen()) + " bytes");

  steps.begin();
  // This step sends nothing: the reply is one the session already holds, and the command shown
  // beside it is built again for the report.
  if (!session->modemLineReply()) {
    throw ToolFailure(ExitStatus::noReply, "the reply 0x87 to the modem-line command was lost");
  }
  const auto& modemReply = *session->modemLineReply();
  steps.done("modem lines", "manager sent " + hex(CmdUtils::cmdSetSerialModem(1, 1, 1)) +
                                ", reply " + hex(modemReply) + ": " +
                                describe(tool::modemReply(modemReply).value_or(ModemLines{})));

  steps.begin();
  SerialParameters serial;
  serial.baudRate = static_cast<std::uint32_t>(options.baud);
  const auto confirmed = session->serial().applyNow(serial);
  steps.done("serial port", "sent " + hex(frameFor(serial)) + ", reply " +
                                hex(*session->serial().lastReply(0x86)) + ": " +
                                describe(confirmed));

  steps.begin();
  PatternSource data(options.size);
  EchoCheck echo(data);
  ByteStream stream(*session, data, {});
  stream.setEchoCheck(&echo);
  // Stays empty in JSON mode, where no progress callback is set either. The callback refers to
  // this optional itself, not to a copy of the bar.
  std::optional<ProgressBar> progress;
  if (!json) {
    progress.emplace(isTerminal(STDERR_FILENO), data.size());
    stream.setProgress(
        [&progress](const StreamCounts& counts) { progress->update(counts.handed); });
  }
  stream.run();
  if (progress) {
    progress->finish();
  }
  const auto counts = stream.counts();
  // Reached only when run has not thrown. The rate uses the stream's own seconds and not the
  // step's: 65536 bytes in 2 s make 32768 bytes a second.
  steps.done("send", formatBytes(counts.acknowledged) + " acknowledged by the chip, " +
                         formatRate(static_cast<double>(counts.acknowledged) / stream.seconds()) +
                         ", all of it came back identical");

  steps.begin();
  session->disconnect();
  steps.done("disconnect", "link closed");

  if (json) {
    nlohmann::ordered_json document = {{"steps", steps.json()},
                                       {"summary", summaryJson(counts, stream.seconds(), true)}};
    addManagerLog(context, document);
    writeOut(document.dump(2) + "\n");
    return;
  }
  writeOut("\nsummary:\n" + summaryText(counts, stream.seconds(), true));
  printManagerLog(context);
}

void addDemoCommand(CLI::App& app, CommandRun& chosen) {
  const auto [command, options] = addSubcommand<DemoOptions>(
      app, chosen, "demo",
      "Power on, scan, connect, configure, send 64 KiB and verify, on the simulated chip", runDemo);
  // The upper bound is 64 << 20 = 67108864 bytes; the lower one rules out an empty stream.
  command->add_option("--size", options->size, "Bytes to send")
      ->check(numberIn(1, double(std::uint64_t{64} << 20), "bytes", true))
      ->capture_default_str();
  command->add_option("--baud", options->baud, "UART baud rate set on the chip")
      ->check(numberIn(SerialLimits::minBaud, SerialLimits::maxBaud, "baud", true))
      ->capture_default_str();
}

const CommandRegistration registered(50, addDemoCommand);

}  // namespace

}  // namespace kly::tool
