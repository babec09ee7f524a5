/*
 * Sends one file over the acknowledged write path and reports how it went. runSend() reads the
 * file, connects, sets the baud rate if asked, runs the transfer, checks the echo if asked, and
 * disconnects before printing the summary. Failures leave as ToolFailure with their own status.
 * With --json there is no progress output and the summary is a single object.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "KLYBLELibrary/CmdUtils.h"
#include "KLYBLELibrary/ParseUtils.h"
#include "tools/kly/Command.h"
#include "tools/kly/Echo.h"
#include "tools/kly/ExitStatus.h"
#include "tools/kly/FileBytes.h"
#include "tools/kly/ProgressBar.h"
#include "tools/kly/Session.h"
#include "tools/kly/StdoutForData.h"
#include "tools/kly/Terminal.h"
#include "tools/kly/Transfer.h"
#include "tools/kly/TransferReport.h"

namespace kly::tool {

namespace {

constexpr auto replyDeadline = platform::seconds(2.0);

struct SendOptions {
  std::string file;
  std::string to;
  bool verify = false;
  std::optional<std::int64_t> baud;
  double idleTimeout = 90;
};

nlohmann::ordered_json summaryJson(const TransferResult& result,
                                   const std::optional<EchoResult>& echo) {
  // The rate counts confirmed bytes, not those merely handed over: 50000 confirmed in 2.5 s gives
  // 20000. The two echo keys appear only when a check was made.
  nlohmann::ordered_json json = {
      {"sent", result.handedOver},
      {"confirmed", result.confirmed},
      {"seconds", result.seconds},
      {"bytesPerSecond",
       result.seconds > 0 ? static_cast<double>(result.confirmed) / result.seconds : 0.0}};
  if (echo) {
    json["echoed"] = echo->received;
    json["verified"] = echo->matches();
  }
  return json;
}

void runSend(const SendOptions& options, CommandContext& context) {
  // Read before connecting, so a failure to read the file costs no connection. Transfer holds only
  // a span of these bytes, so they must stay alive and unchanged until run() returns.
  const auto data = readFileBytes(options.file);
  StdoutForData out(context.options.json);
  const auto session = connectTo(context, options.to);
  if (options.baud) {
    const auto reply =
        session->request(CmdUtils::cmdSetSerialBaud(*options.baud, 8, 1, 0), 0x86, replyDeadline);
    // A reply alone is not success; the rate it reports must equal the one requested.
    if (ParseUtils::paramsSerialBaud(reply).baudRate != *options.baud) {
      throw ToolFailure(ExitStatus::noReply,
                        "the chip did not take the baud rate " + std::to_string(*options.baud));
    }
  }
  const bool terminal = !context.options.json && isTerminal(stdout);
  std::optional<ProgressBar> progress;
  if (!context.options.json) {
    progress.emplace(stdout, terminal, data.size());
  }
  TransferResult result;
  try {
    // A null progress pointer stands for JSON mode, where no bar was made.
    result = Transfer(*session, data)
                 .run(progress ? &*progress : nullptr, platform::seconds(options.idleTimeout));
  } catch (const ToolFailure& failure) {
    // The status stays that of the original failure; only the message grows, by the number of
    // bytes received so far when verifying.
    const auto echoed = session->received().size();
    throw ToolFailure(failure.status(),
                      std::string(failure.what()) +
                          (options.verify ? ", " + std::to_string(echoed) + " came back on FFF1"
                                          : std::string()));
  }
  std::optional<EchoResult> echo;
  if (options.verify) {
    // Has to come before disconnect(), since the echo arrives over the link.
    echo = awaitEcho(*session, data);
  }
  session->disconnect();
  if (context.options.json) {
    out.write(summaryJson(result, echo).dump(2) + "\n");
  } else {
    std::fputs(transferSummary(result, echo).c_str(), stdout);
  }
  // With --json, `out` is still active here, so the log lines go to standard error and not into
  // the document.
  printManagerLog(context, *session);
  if (echo && !echo->matches()) {
    // Thrown after the summary and log so that both are still printed. Relies on firstDifference
    // being set whenever matches() is false.
    throw ToolFailure(ExitStatus::verifyMismatch, "what came back differs from " + options.file +
                                                      " at byte " +
                                                      std::to_string(*echo->firstDifference));
  }
}

}  // namespace

void addSendCommand(CLI::App& app, CommandRun& chosen) {
  auto options = std::make_shared<SendOptions>();
  auto* command = app.add_subcommand("send", "Send a file through the acknowledged write path");
  command->add_option("FILE", options->file, "File to send")->required();
  command->add_option("--to", options->to, "Device name or identifier")->required();
  command->add_flag("--verify", options->verify,
                    "Compare what comes back on FFF1 (loopback chip) with the file");
  // Without this option the optional stays empty and runSend() sends no baud command.
  command
      ->add_option("--baud", options->baud,
                   "Set the chip's UART to this baud rate (8N1) before sending")
      ->check(CLI::Range(1200, 4000000));
  command
      ->add_option("--idle-timeout", options->idleTimeout,
                   "Give up when nothing moves for this many seconds")
      ->check(CLI::Range(0.5, 3600.0))
      ->capture_default_str();
  command->callback([options, &chosen] {
    chosen = [options](CommandContext& context) { runSend(*options, context); };
  });
}

}  // namespace kly::tool
