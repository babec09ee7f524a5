// kly: drives bridge chips through KLYBLEManager from the command line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/cli/Interrupt.h"
#include "tools/kly/cli/Output.h"
#include "tools/kly/cli/SignalWatcher.h"
#include "tools/kly/cli/ToolOptions.h"
#include "tools/kly/commands/Command.h"
#include "tools/kly/link/BridgeSession.h"
#include "tools/kly/link/OpenSession.h"

namespace {

using namespace kly::tool;

// The failure, on standard error and, with --json, as a JSON object on standard output.
int report(const ToolFailure& failure, CommandContext& context) {
  if (context.session) {
    // The link is closed before anything else, then the log is read whole.
    context.session->disconnect();
  }
  try {
    if (context.options.json) {
      nlohmann::ordered_json json = nlohmann::ordered_json::object();
      if (context.jsonLines) {
        json["event"] = "error";
      }
      json["status"] = static_cast<int>(failure.status());
      json["message"] = failure.message();
      if (!failure.managerText().empty()) {
        json["managerMessage"] = failure.managerText();
      }
      if (failure.counts()) {
        addCounts(json, *failure.counts());
      }
      addManagerLog(context, json);
      writeOut(json.dump(context.jsonLines ? -1 : 2) + "\n");
    } else {
      printManagerLog(context);
    }
  } catch (const ToolFailure& output) {
    writeErr(std::string("kly: ") + output.what() + "\n");
    return static_cast<int>(ExitStatus::failure);
  }
  writeErr(std::string("kly: ") + failure.what() + "\n");
  return static_cast<int>(failure.status());
}

int run(CommandRun& chosen, CommandContext& context) {
  try {
    try {
      chosen(context);
    } catch (const ToolFailure& failure) {
      return report(failure, context);
    } catch (const std::exception& error) {
      return report(
          ToolFailure(ExitStatus::failure, std::string("unexpected failure: ") + error.what()),
          context);
    }
  } catch (const ToolFailure&) {
    // Standard error itself refused the message.
    return static_cast<int>(ExitStatus::failure);
  }
  if (consoleLinesFailed()) {
    return static_cast<int>(ExitStatus::failure);
  }
  return static_cast<int>(ExitStatus::ok);
}

}  // namespace

int main(int argc, char** argv) {
  ToolOptions options;
  CommandRun chosen;
  // Named, so that usage lines read "kly" wherever it was started from.
  CLI::App app(
      "kly: BLE-to-UART bridge chips through KLYBLEManager "
      "(default backend: simulated radio with two bridge chips). Results go to standard "
      "output, progress and the manager's console lines to standard error.",
      "kly");
  app.footer(exitStatusTable());
  app.set_version_flag("--version", std::string("kly ") + KLY_VERSION,
                       "Print the version of kly and its libraries and exit");
  app.require_subcommand(1);
  app.fallthrough();
  addToolOptions(app, options);
  addCommands(app, chosen);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    if (status == 0) {
      return 0;
    }
    // A command line asking for JSON gets its refusal as JSON too.
    if (std::find(argv + 1, argv + argc, std::string("--json")) != argv + argc) {
      try {
        writeOut(nlohmann::ordered_json{{"status", static_cast<int>(ExitStatus::usage)},
                                        {"message", error.what()}}
                     .dump(2) +
                 "\n");
      } catch (const ToolFailure&) {
        return static_cast<int>(ExitStatus::failure);
      }
    }
    return static_cast<int>(ExitStatus::usage);
  }

  // A closed pipe or socket is a write error to report, not a signal that ends the process.
  std::signal(SIGPIPE, SIG_IGN);
  routeConsoleLinesToStderr();
  platform::RunLoop::main();
  Interrupt interrupt;
  SignalWatcher watcher([&interrupt](int signal) { interrupt.request(signal); });
  CommandContext context{options, interrupt, nullptr, false};
  const int status = run(chosen, context);
  context.session.reset();
  return status;
}
