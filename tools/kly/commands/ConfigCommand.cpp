/*
 * Implements the subcommand that applies serial port and modem settings to a device and reports
 * what it confirmed. runConfig() rejects an empty request before connecting, applies the serial
 * settings before the modem lines, disconnects, and only then writes the result.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "KLYBLELibrary/ByteUtils.h"
#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/cli/Output.h"
#include "tools/kly/commands/Command.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/kly/uart/SerialSettings.h"

namespace kly::tool {

namespace {

struct ConfigOptions {
  std::string to;
  PortOptions port;
};

void runConfig(const ConfigOptions& options, CommandContext& context) {
  if (!options.port.serialGiven() && !options.port.modemGiven()) {
    throw ToolFailure(ExitStatus::usage,
                      "nothing to configure: give --baud/--data-bits/--stop-bits/--parity "
                      "and/or --flow/--dtr/--rts");
  }
  const auto session = connectTo(context, options.to);
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  std::string text;
  if (options.port.serialGiven()) {
    const auto confirmed = session->serial().applyNow(options.port.serial());
    // The dereference needs a stored 0x86 reply, so this must come after applyNow().
    const auto reply = ByteUtils::convertDataToHexStr(*session->serial().lastReply(0x86));
    // This assignment replaces the whole member, so "sent" and "reply" have to be added after it.
    json["serial"] = toJson(confirmed);
    json["serial"]["sent"] = ByteUtils::convertDataToHexStr(frameFor(options.port.serial()));
    json["serial"]["reply"] = reply;
    text += "serial port confirmed by the chip (0x86 " + reply + "): " + describe(confirmed) + "\n";
  }
  if (options.port.modemGiven()) {
    const auto confirmed = session->serial().applyNow(options.port.modem());
    const auto reply = ByteUtils::convertDataToHexStr(*session->serial().lastReply(0x87));
    json["modem"] = toJson(confirmed);
    json["modem"]["sent"] = ByteUtils::convertDataToHexStr(frameFor(options.port.modem()));
    json["modem"]["reply"] = reply;
    text += "modem lines confirmed by the chip (0x87 " + reply + "): " + describe(confirmed) + "\n";
  }
  // Output waits until after this call, so a full standard output does not delay the disconnect.
  session->disconnect();
  if (context.options.json) {
    addManagerLog(context, json);
    writeOut(json.dump(2) + "\n");
  } else {
    writeOut(text);
    printManagerLog(context);
  }
}

void addConfigCommand(CLI::App& app, CommandRun& chosen) {
  // The subcommand's callback shares ownership of the options, so the references bound below stay
  // valid after this function returns.
  const auto [command, options] = addSubcommand<ConfigOptions>(
      app, chosen, "config",
      "Set the bridge's serial port and modem lines (FFF3) and show what it confirmed", runConfig);
  addDeviceOption(*command, options->to);
  addPortOptions(*command, options->port, true);
}

const CommandRegistration registered(30, addConfigCommand);

}  // namespace

}  // namespace kly::tool
