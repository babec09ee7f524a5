/*
 * Adds the config subcommand, which sets the bridge's serial parameters, its modem lines or both,
 * and reports the values the bridge answers with. Parsing fills a shared ConfigOptions; the chosen
 * run then connects and sends the serial frame first and the modem frame second, each through
 * checkedReply. Results gather as text and JSON side by side and are written only after the link
 * is closed, so a failure in the second exchange leaves no report of the first, although that one
 * was already sent.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/CmdUtils.h"
#include "KLYBLELibrary/ParseUtils.h"
#include "tools/kly/Command.h"
#include "tools/kly/ExitStatus.h"
#include "tools/kly/Session.h"
#include "tools/kly/StdoutForData.h"

namespace kly::tool {

namespace {

constexpr auto replyDeadline = platform::seconds(2.0);

struct ConfigOptions {
  std::string to;
  std::optional<std::int64_t> baud, dataBits, stopBits, parity;
  std::optional<int> flow, dtr, rts;

  // These test presence, not value: --dtr 0 counts as given.
  bool serialGiven() const { return baud || dataBits || stopBits || parity; }
  bool modemGiven() const { return flow || dtr || rts; }
};

// Both a missing reply, thrown by request(), and one with a bad checksum end with noReply, so
// callers parse only replies whose sum holds.
platform::ByteData checkedReply(BridgeSession& session, const platform::ByteData& frame,
                                std::uint8_t type) {
  auto reply = session.request(frame, type, replyDeadline);
  if (!ByteUtils::checkPacketSum(reply)) {
    throw ToolFailure(ExitStatus::noReply, "the reply " + ByteUtils::convertDataToHexStr(reply) +
                                               " has a wrong checksum");
  }
  return reply;
}

void runConfig(const ConfigOptions& options, CommandContext& context) {
  // Checked before connecting, so a command with nothing to set fails without opening a link.
  if (!options.serialGiven() && !options.modemGiven()) {
    throw ToolFailure(ExitStatus::usage,
                      "nothing to configure: give --baud/--data-bits/--stop-bits/--parity "
                      "and/or --flow/--dtr/--rts");
  }
  StdoutForData out(context.options.json);
  const auto session = connectTo(context, options.to);
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  std::string text;
  if (options.serialGiven()) {
    // One frame carries all four parameters, so those not given are sent as defaults rather than
    // left as the bridge has them: --baud 9600 alone sends 9600, 8, 1, 0.
    const auto frame =
        CmdUtils::cmdSetSerialBaud(options.baud.value_or(115200), options.dataBits.value_or(8),
                                   options.stopBits.value_or(1), options.parity.value_or(0));
    const auto reply = checkedReply(*session, frame, 0x86);
    // The report shows what the reply decodes to, not what was asked for, so a value the bridge
    // did not take over is visible.
    const auto item = ParseUtils::paramsSerialBaud(reply);
    json["serial"] = {{"reply", ByteUtils::convertDataToHexStr(reply)},
                      {"baudRate", item.baudRate},
                      {"dataBit", item.dataBit},
                      {"stopBit", item.stopBit},
                      {"parity", item.parity}};
    text += "serial parameters (0x86 " + ByteUtils::convertDataToHexStr(reply) + "): baud rate " +
            std::to_string(item.baudRate) + ", data bits " + std::to_string(item.dataBit) +
            ", stop bits " + std::to_string(item.stopBit) + ", parity " +
            std::to_string(item.parity) + "\n";
  }
  if (options.modemGiven()) {
    // Here too the rest is filled in: --rts 0 alone sends flow 1, DTR 1, RTS 0. The parser limits
    // flow to 0 or 1, so the cast loses nothing.
    const auto frame =
        CmdUtils::cmdSetSerialModem(static_cast<std::uint8_t>(options.flow.value_or(1)),
                                    options.dtr.value_or(1), options.rts.value_or(1));
    const auto reply = checkedReply(*session, frame, 0x87);
    const auto item = ParseUtils::paramsSerialModem(reply);
    json["modem"] = {{"reply", ByteUtils::convertDataToHexStr(reply)},
                     {"flow", item.flow},
                     {"dtr", item.dtr},
                     {"rts", item.rts}};
    text += "modem lines (0x87 " + ByteUtils::convertDataToHexStr(reply) + "): flow control " +
            std::to_string(item.flow) + ", DTR " + std::to_string(item.dtr) + ", RTS " +
            std::to_string(item.rts) + "\n";
  }
  session->disconnect();
  if (context.options.json) {
    out.write(json.dump(2) + "\n");
  } else {
    std::fputs(text.c_str(), stdout);
  }
  printManagerLog(context, *session);
}

}  // namespace

void addConfigCommand(CLI::App& app, CommandRun& chosen) {
  // The parser writes into these fields after this function has returned, so the callback and the
  // run each hold a share of the ownership.
  auto options = std::make_shared<ConfigOptions>();
  auto* command =
      app.add_subcommand("config", "Set the bridge's serial port and modem lines (FFF3)");
  command->add_option("--to", options->to, "Device name or identifier")->required();
  const std::string serial = "Serial parameters (0x06)";
  command->add_option("--baud", options->baud, "Baud rate (default 115200)")
      ->check(CLI::Range(1, 0x7FFFFFFF))
      ->group(serial);
  command->add_option("--data-bits", options->dataBits, "Data bits (default 8)")
      ->check(CLI::Range(0, 255))
      ->group(serial);
  command->add_option("--stop-bits", options->stopBits, "Stop bits code (default 1)")
      ->check(CLI::Range(0, 255))
      ->group(serial);
  command->add_option("--parity", options->parity, "Parity code (default 0)")
      ->check(CLI::Range(0, 255))
      ->group(serial);
  const std::string modem = "Modem lines (0x07)";
  command->add_option("--flow", options->flow, "Flow control 0|1 (default 1)")
      ->check(CLI::Range(0, 1))
      ->group(modem);
  command->add_option("--dtr", options->dtr, "DTR 0|1 (default 1)")
      ->check(CLI::Range(0, 1))
      ->group(modem);
  command->add_option("--rts", options->rts, "RTS 0|1 (default 1)")
      ->check(CLI::Range(0, 1))
      ->group(modem);
  // Parsing only records the run; connecting starts when the caller invokes it. `chosen` is held
  // by reference and must outlive parsing.
  command->callback([options, &chosen] {
    chosen = [options](CommandContext& context) { runConfig(*options, context); };
  });
}

}  // namespace kly::tool
