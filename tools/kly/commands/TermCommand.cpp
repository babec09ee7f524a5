/*
 * Sends standard input to a chip's UART and prints what comes back until the stream ends. The
 * callback that addTermCommand registers runs runTerm, which connects, applies the port options
 * given and lets a ByteStream move the bytes. One TermOutput is both the session's event receiver
 * and the stream's sink, so the session must let go of it before runTerm returns.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "tools/kly/cli/Output.h"
#include "tools/kly/commands/Command.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/kly/stream/ByteStream.h"
#include "tools/kly/stream/FileSource.h"
#include "tools/kly/stream/TermOutput.h"
#include "tools/kly/uart/SerialSettings.h"

namespace kly::tool {

namespace {

struct TermOptions {
  std::string to;
  bool hex = false;
  PortOptions port;
};

void runTerm(const TermOptions& options, CommandContext& context) {
  context.jsonLines = true;
  FileSource input("-");
  // JSON wins when --json and --hex are both given.
  TermOutput output(context.options.json ? TermOutput::Form::json
                    : options.hex        ? TermOutput::Form::hex
                                         : TermOutput::Form::raw);
  const auto stop = [&context] { return context.interrupt.requested(); };
  try {
    const auto session = connectTo(context, options.to);
    session->setEvents(&output);
    const auto& chip = *session->peripheral();
    output.connected(chip.name().value_or(options.to), chip.identifier());
    // Port options are applied before the stream runs; a group that was not given is skipped.
    if (options.port.serialGiven()) {
      session->serial().applyNow(options.port.serial());
    }
    if (options.port.modemGiven()) {
      session->serial().applyNow(options.port.modem());
    }

    ByteStream::Settings settings;
    settings.acknowledgeAll = false;
    settings.lingerForEcho = true;
    ByteStream stream(*session, input, settings);
    stream.setSink(&output);
    stream.run();
    session->disconnect();
    session->setEvents(nullptr);
    output.ended(stream.counts());
    output.drain(stop);
    // An interrupted run ends as a failure here, before the output check and the manager's log.
    if (stop()) {
      throw context.interrupt.failure();
    }
    output.check();
    if (context.options.json && context.options.log) {
      // dump() without an indent gives a single line, so the log stays one JSON object among the
      // others.
      nlohmann::ordered_json log = {{"event", "log"}};
      addManagerLog(context, log);
      writeOut(log.dump() + "\n");
    } else {
      printManagerLog(context);
    }
  } catch (const ToolFailure&) {
    // What the chip sent before comes first, then the failure.
    if (context.session) {
      // The try block's own `session` is out of scope here, hence the way through the context.
      // `output` is destroyed as the exception leaves, so the session may not keep a pointer to
      // it.
      context.session->setEvents(nullptr);
    }
    output.drain(stop);
    throw;
  }
}

void addTermCommand(CLI::App& app, CommandRun& chosen) {
  const auto [command, options] = addSubcommand<TermOptions>(
      app, chosen, "term",
      "Terminal on the bridge's UART: standard input is sent as it is, what comes back is "
      "printed; the end of input (Ctrl-D) disconnects",
      runTerm);
  addDeviceOption(*command, options->to);
  command->add_flag("--hex", options->hex, "Print received data as hex, a line per packet");
  addPortOptions(*command, options->port, true);
}

const CommandRegistration registered(40, addTermCommand);

}  // namespace

}  // namespace kly::tool
