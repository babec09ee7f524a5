/*
 * Sends one file, FIFO or standard input to a chip and prints a summary. runSend opens the source,
 * connects, applies the port settings that were given, and lets a ByteStream move the data, with
 * an EchoCheck attached for --verify. The summary is printed only after the stream has run through
 * and the link is closed; a ToolFailure before that leaves without one.
 */
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "tools/kly/cli/Output.h"
#include "tools/kly/cli/ProgressBar.h"
#include "tools/kly/cli/Terminal.h"
#include "tools/kly/commands/Command.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/kly/stream/ByteStream.h"
#include "tools/kly/stream/EchoCheck.h"
#include "tools/kly/stream/FileSource.h"
#include "tools/kly/stream/StreamReport.h"
#include "tools/kly/uart/SerialSettings.h"
#include "tools/options/Validators.h"

namespace kly::tool {

namespace {

struct SendOptions {
  std::string file;
  std::string to;
  bool verify = false;
  PortOptions port;
  double idleTimeout = 90;
};

void runSend(const SendOptions& options, CommandContext& context) {
  // The source is opened (and a FIFO waited for) before any link is made.
  FileSource source(options.file);
  // Empty without --verify, and the stream then gets no check. It is declared before the stream,
  // which is handed its address, so that it outlives it.
  std::optional<EchoCheck> echo;
  if (options.verify) {
    echo.emplace(source);
  }
  const auto session = connectTo(context, options.to);
  // Both groups of settings are applied before the stream runs, so the first data byte already
  // goes out under them. A group not given on the command line is not touched here.
  if (options.port.serialGiven()) {
    session->serial().applyNow(options.port.serial());
  }
  if (options.port.modemGiven()) {
    session->serial().applyNow(options.port.modem());
  }

  ByteStream::Settings settings;
  settings.idleTimeout = platform::seconds(options.idleTimeout);
  ByteStream stream(*session, source, settings);
  if (echo) {
    stream.setEchoCheck(&*echo);
  }
  // Only text mode has a bar; JSON mode sets no progress callback.
  std::optional<ProgressBar> progress;
  if (!context.options.json) {
    progress.emplace(isTerminal(STDERR_FILENO), source.size());
    stream.setProgress(
        [&progress](const StreamCounts& counts) { progress->update(counts.handed); });
  }
  // The bar is finished on this path too, before the error travels on to be reported.
  try {
    stream.run();
  } catch (const ToolFailure&) {
    if (progress) {
      progress->finish();
    }
    throw;
  }
  if (progress) {
    progress->finish();
  }
  session->disconnect();
  if (context.options.json) {
    // The verify flag goes along so that the summary can tell a compared run from one that was
    // only sent.
    auto json = summaryJson(stream.counts(), stream.seconds(), options.verify);
    addManagerLog(context, json);
    writeOut(json.dump(2) + "\n");
  } else {
    writeOut(summaryText(stream.counts(), stream.seconds(), options.verify));
    printManagerLog(context);
  }
}

void addSendCommand(CLI::App& app, CommandRun& chosen) {
  const auto [command, options] = addSubcommand<SendOptions>(
      app, chosen, "send",
      "Send a file (or - for standard input) through the acknowledged write path", runSend);
  command->add_option("FILE", options->file, "File, FIFO or device to send; - for standard input")
      ->required()
      ->check(notEmpty("a file name"));
  addDeviceOption(*command, options->to);
  command->add_flag("--verify", options->verify,
                    "Compare what comes back on FFF1 (loopback chip) with what was sent");
  addPortOptions(*command, options->port, true);
  command
      ->add_option("--idle-timeout", options->idleTimeout,
                   "Give up when nothing moves for this many seconds (beyond what the link needs)")
      ->check(numberIn(0.5, 3600, "seconds"))
      ->capture_default_str();
}

const CommandRegistration registered(20, addSendCommand);

}  // namespace

}  // namespace kly::tool
