// kly: drives bridge chips through KLYBLEManager from the command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "tools/kly/Command.h"
#include "tools/kly/ExitStatus.h"
#include "tools/kly/Interrupt.h"
#include "tools/kly/SignalWatcher.h"
#include "tools/kly/ToolOptions.h"

int main(int argc, char** argv) {
  using namespace kly::tool;

  ToolOptions options;
  CommandRun chosen;
  // Named, so that usage lines read "kly" wherever it was started from.
  CLI::App app(
      "kly: BLE-to-UART bridge chips through KLYBLEManager "
      "(default backend: simulated radio with two bridge chips)",
      "kly");
  app.footer(exitStatusTable());
  app.set_version_flag("--version", std::string("kly ") + KLY_VERSION,
                       "Print the version of kly and its libraries and exit");
  app.require_subcommand(1);
  app.fallthrough();
  addToolOptions(app, options);
  addScanCommand(app, chosen);
  addSendCommand(app, chosen);
  addConfigCommand(app, chosen);
  addTermCommand(app, chosen);
  addDemoCommand(app, chosen);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : static_cast<int>(ExitStatus::usage);
  }

  platform::RunLoop::main();
  Interrupt interrupt;
  SignalWatcher watcher([&interrupt] { interrupt.request(); });
  CommandContext context{options, interrupt};
  try {
    chosen(context);
    return static_cast<int>(ExitStatus::ok);
  } catch (const ToolFailure& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "kly: %s\n", failure.what());
    return static_cast<int>(failure.status());
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "kly: unexpected failure: %s\n", error.what());
    return 1;
  }
}
