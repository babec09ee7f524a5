#pragma once

#include <string>
#include <vector>

#include "tools/kly/cli/CommandContext.h"

namespace CLI {
class App;
}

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
[[noreturn]] void runSeveralChips(const CLI::App& command, const ChipsOptions& options,
                                  const ChipsCommand& spread, CommandContext& context);

}  // namespace kly::tool
