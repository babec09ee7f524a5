#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/kly/cli/CommandContext.h"

namespace kly::tool {

// The chips `kly serve` and `kly pty` take: one `--to NAME|ID`, or several chips at once, each
// `--to NAME=VALUE` (VALUE being the chip's own port option: where serve listens, where pty
// links) and/or the [chips.NAME] tables of a `--config FILE`.
struct ChipsOptions {
  std::vector<std::string> to;
  std::string config;

  // Several chips (or a file of them) rather than the one chip of `to`.
  bool several() const;
  // Throws the command line's refusal when neither --to nor --config is given.
  void requireSome() const;
};

// How one command spreads over several chips.
struct ChipsCommand {
  std::string portKey;  // the option VALUE of --to NAME=VALUE sets: "listen", "link"
  // Each chip needs a port of its own (none may be left to the command's default).
  bool portRequired = false;
  std::string portHelp;  // what VALUE is, for --to's help
};

// Adds --to and --config to `command`.
void addChipsOptions(CLI::App& command, ChipsOptions& options, const ChipsCommand& spread);

// Sets `chosen` to `runOne` with `to` set, for one chip, or to runSeveralChips for several.
// `spread` must outlive the run.
void chooseChipsRun(CommandRun& chosen, const CLI::App& command, const ChipsOptions& options,
                    const ChipsCommand& spread, std::string& to, CommandRun runOne);

// Serves every chip the options name, each by a kly of its own started with this command's
// options as given and the chip's own; its events come tagged with the chip's name. Every
// chip's command line is checked first: a bad one ends here, with status 2, before any starts.
// The subcommand `name` of a command that serves one chip or several (Options holds `to` and
// `chips`): its --to and --config; when it is chosen, `chosen` becomes `run(options, context)`
// for one chip, or the gateway for several. Returns the subcommand and its options, for the
// subcommand's own options to be added. `spread` must outlive the run.
template <class Options, class Run>
std::pair<CLI::App*, std::shared_ptr<Options>> addChipsSubcommand(CLI::App& app, CommandRun& chosen,
                                                                  const std::string& name,
                                                                  const std::string& description,
                                                                  const ChipsCommand& spread,
                                                                  Run run) {
  auto options = std::make_shared<Options>();
  auto* command = app.add_subcommand(name, description);
  addChipsOptions(*command, options->chips, spread);
  command->callback([options, command, &chosen, &spread, run] {
    chooseChipsRun(chosen, *command, options->chips, spread, options->to,
                   [options, run](CommandContext& context) { run(*options, context); });
  });
  return {command, options};
}

[[noreturn]] void runSeveralChips(const CLI::App& command, const ChipsOptions& options,
                                  const ChipsCommand& spread, CommandContext& context);

}  // namespace kly::tool
