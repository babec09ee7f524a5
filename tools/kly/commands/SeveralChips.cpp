/*
 * Lets one command serve several chips by giving each its own kly command line under a Supervisor.
 * chooseChipsRun decides between the plain single-chip run and runSeveralChips, which collects
 * chips from the TOML file and then from --to, and turns each into arguments through one shared
 * ChipCommandLines. Every line is parsed on trial and its port compared with those before it. All
 * lines are built before the Supervisor starts, so one bad chip stops the whole command and none
 * is started.
 */
#include "tools/kly/commands/SeveralChips.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <set>

#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/commands/Command.h"
#include "tools/kly/gateway/GatewayConfig.h"
#include "tools/kly/gateway/Supervisor.h"
#include "tools/options/Validators.h"

namespace kly::tool {

namespace {

// Options the supervisor keeps to itself: each chip gets its own --to, and its JSON or text
// follows the supervisor's.
const std::set<std::string> kOwnKeys = {"to", "config", "help", "version"};
// A chip may not set these itself. json is missing from kOwnKeys on purpose of effect: given to
// the supervisor it is passed on to each chip, while to is a key that each chip sets for itself.
const std::set<std::string> kForbiddenKeys = {"config", "help", "version", "json"};

// Never returns, and callers count on it: commandLine uses the option it looked up right after
// refusing a null one.
[[noreturn]] void refuse(const std::string& message) {
  throw ToolFailure(ExitStatus::usage, message);
}

// Strips the leading dashes, so "--to" becomes "to" and can be looked up in the key sets.
std::string keyOf(const CLI::Option& option) {
  std::string name = option.get_name();
  name.erase(0, name.find_first_not_of('-'));
  return name;
}

// A chip of `--to NAME=VALUE`.
GatewayChip chipOf(const std::string& entry, const ChipsCommand& spread) {
  const std::size_t equals = entry.find('=');
  GatewayChip chip{entry.substr(0, equals), {}, "--to " + entry};
  if (chip.name.empty()) {
    refuse("--to " + entry + ": the chip's name is missing before '='");
  }
  chip.options.push_back({"to", ChipOption::Form::values, {chip.name}, chip.where});
  if (equals != std::string::npos) {
    std::string value = entry.substr(equals + 1);
    if (value.empty()) {
      refuse("--to " + entry + ": the " + spread.portKey + " is missing after '='");
    }
    // The value is known not to be empty here, which matters because all_of is true for an empty
    // range. The characters are taken as unsigned because isdigit is undefined for negative
    // values.
    if (spread.portKey == "listen" &&
        std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
      value = "127.0.0.1:" + value;  // a port alone stays on this machine, as --listen's default
    }
    chip.options.push_back({spread.portKey, ChipOption::Form::values, {value}, chip.where});
  }
  return chip;
}

// The options given on `app`'s own command line, as arguments again, but those in `skipped`.
void appendGiven(const CLI::App& app, const std::set<std::string>& skipped,
                 std::vector<std::string>& arguments) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() == 0 || skipped.count(keyOf(*option)) != 0) {
      continue;
    }
    if (option->get_expected_max() == 0) {  // a flag
      arguments.push_back(option->get_name());
      continue;
    }
    // The name is repeated before each value, so two results a and b of --x come out as --x a --x
    // b.
    for (const auto& value : option->results()) {
      arguments.push_back(option->get_name());
      arguments.push_back(value);
    }
  }
}

// A flag turned off adds nothing here, yet its key still counts as set by the chip. So reconnect =
// false for one chip cancels a --reconnect given for all of them.
void appendOption(const ChipOption& option, std::vector<std::string>& arguments) {
  if (option.form == ChipOption::Form::flagOn) {
    arguments.push_back("--" + option.key);
  }
  for (const auto& value : option.values) {
    arguments.push_back("--" + option.key);
    arguments.push_back(value);
  }
}

// One object must build the lines of all chips in a run, because ports_ remembers the ports
// already taken. It keeps references to the command and the spread, which have to outlive it, and
// the command must be a subcommand, as its parent is read at once.
class ChipCommandLines {
 public:
  ChipCommandLines(const CLI::App& command, const ChipsCommand& spread)
      : command_(command), top_(*command.get_parent()), spread_(spread) {}

  // Merges the options given to the supervisor with the chip's own, and the chip's win: its keys
  // are left out when the given ones are copied. With --baud 9600 for all and baud = 115200 for
  // one chip, that chip's line holds only 115200. Refuses keys that are forbidden, repeated or
  // unknown.
  Supervisor::Chip commandLine(const GatewayChip& chip) {
    std::vector<const ChipOption*> globals, own;
    std::set<std::string> keys;
    for (const auto& option : chip.options) {
      const std::string where = option.where + ": chip '" + chip.name + "': ";
      if (kForbiddenKeys.count(option.key) != 0) {
        refuse(where + option.key + " is the gateway's own, not a chip's");
      }
      if (!keys.insert(option.key).second) {
        refuse(where + option.key + " is given twice");
      }
      const std::string name = "--" + option.key;
      // The top level is searched first, so a name known at both levels counts as global. The
      // level decides on which side of the command's name the option is written.
      const CLI::Option* global = top_.get_option_no_throw(name);
      const CLI::Option* found = global != nullptr ? global : command_.get_option_no_throw(name);
      if (found == nullptr) {
        refuse(where + "kly " + command_.get_name() + " has no option --" + option.key);
      }
      const bool flag = found->get_expected_max() == 0;
      // Refuses both mismatches: a flag written with a value, and an option with a value written
      // as true or false.
      if (flag != (option.form != ChipOption::Form::values)) {
        refuse(where + option.key + (flag ? " is a flag: true or false" : " takes a value"));
      }
      (global != nullptr ? globals : own).push_back(&option);
    }
    std::vector<std::string> arguments;
    std::set<std::string> skipped = keys;
    skipped.insert(kOwnKeys.begin(), kOwnKeys.end());
    // The order is the one the parser needs: global options, the command's name, then the
    // command's own options.
    appendGiven(top_, skipped, arguments);
    for (const auto* option : globals) {
      appendOption(*option, arguments);
    }
    arguments.push_back(command_.get_name());
    appendGiven(command_, skipped, arguments);
    for (const auto* option : own) {
      appendOption(*option, arguments);
    }
    check(chip, arguments);
    checkPort(chip, arguments);
    return {chip.name, arguments};
  }

 private:
  // The chip's command line parsed as its kly will parse it, so that it cannot refuse it.
  static void check(const GatewayChip& chip, const std::vector<std::string>& arguments) {
    ToolOptions options;
    CommandRun chosen;
    CLI::App app("", "kly");
    addCommandLine(app, options, chosen);
    // CLI11 takes a vector of arguments last one first, so it gets a reversed copy. The parse only
    // fills local objects, and the chosen command is not run.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
      app.parse(reversed);
    } catch (const CLI::ParseError& error) {
      // Where the option it names was written, when it names one of the chip's own.
      const std::string message = error.what();
      std::string where = chip.where;
      for (const auto& option : chip.options) {
        // Keys are unique within a chip, so at most one option matches. Otherwise the error is
        // reported at the place where the chip itself was written.
        if (message.starts_with("--" + option.key + ":")) {
          where = option.where;
        }
      }
      refuse(where + ": chip '" + chip.name + "': " + message);
    }
  }

  // No two chips on one port: the same address to listen on, the same link to make.
  void checkPort(const GatewayChip& chip, const std::vector<std::string>& arguments) {
    const std::string name = "--" + spread_.portKey;
    auto found = std::find(arguments.rbegin(), arguments.rend(), name);
    if (found == arguments.rend()) {
      if (spread_.portRequired) {
        refuse(chip.where + ": chip '" + chip.name + "' needs a " + spread_.portKey +
               " of its own (--to NAME=" + spread_.portHelp + ", or " + spread_.portKey +
               " in its table)");
      }
      return;
    }
    // The search ran backwards, so one step back in it is one step forward in the arguments: in
    // "--listen X" it found --listen and this is X. That element exists because both append
    // functions write a value after such a name.
    const std::string& value = *(found - 1);
    if (value.ends_with(":0")) {
      return;  // the kernel picks a free port for each
    }
    // A port given once for all chips collides here as well: with --listen X --to A --to B, A
    // takes X and B is refused.
    const auto [taken, fresh] = ports_.emplace(value, chip.name);
    if (!fresh) {
      refuse(chip.where + ": chips '" + taken->second + "' and '" + chip.name + "' both have " +
             spread_.portKey + " " + value);
    }
  }

  const CLI::App& command_;
  const CLI::App& top_;
  const ChipsCommand& spread_;
  std::map<std::string, std::string> ports_;
};

}  // namespace

// A single --to with '=' counts as several too, because only the supervisor's path can split the
// name from its port.
bool ChipsOptions::several() const {
  return !config.empty() || to.size() > 1 ||
         std::any_of(to.begin(), to.end(),
                     [](const std::string& entry) { return entry.find('=') != std::string::npos; });
}

void ChipsOptions::requireSome() const {
  if (to.empty() && config.empty()) {
    throw CLI::RequiredError("--to or --config");
  }
}

// Each --to takes exactly one value. Without that limit an option backed by a vector would also
// swallow the plain arguments that follow it.
void addChipsOptions(CLI::App& command, ChipsOptions& options, const ChipsCommand& spread) {
  command
      .add_option("--to", options.to,
                  "Device name or identifier; for several chips at once, NAME=" + spread.portHelp +
                      " for each, again")
      ->type_name("NAME|ID")
      ->allow_extra_args(false)
      ->check(notEmpty("a device name or identifier"));
  command
      .add_option("--config", options.config,
                  "Serve the chips of this TOML file: a [chips.NAME] table each, whose keys are "
                  "kly's long options (to, " +
                      spread.portKey + ", reconnect, fault ...), and a [restart] table")
      ->type_name("FILE")
      ->check(notEmpty("a file name"));
}

void chooseChipsRun(CommandRun& chosen, const CLI::App& command, const ChipsOptions& options,
                    const ChipsCommand& spread, std::string& to, CommandRun runOne) {
  // Has to come first: after it, options that are not several hold exactly one --to, so front()
  // below has an element.
  options.requireSome();
  if (!options.several()) {
    to = options.to.front();
    chosen = std::move(runOne);
    return;
  }
  // The function runs later and captures by reference, so the command, the options and the spread
  // must still exist by then.
  chosen = [&command, &options, &spread](CommandContext& context) {
    runSeveralChips(command, options, spread, context);
  };
}

void runSeveralChips(const CLI::App& command, const ChipsOptions& options,
                     const ChipsCommand& spread, CommandContext& context) {
  context.jsonLines = true;
  GatewayPlan plan;
  if (!options.config.empty()) {
    plan = readGatewayConfig(options.config);
  }
  for (const auto& entry : options.to) {
    plan.chips.push_back(chipOf(entry, spread));
  }
  std::set<std::string> names;
  ChipCommandLines lines(command, spread);
  std::vector<Supervisor::Chip> chips;
  for (const auto& chip : plan.chips) {
    // Names must be unique across the file and --to together, since the name is what tells the
    // chips apart in messages and in the supervisor.
    if (!names.insert(chip.name).second) {
      refuse(chip.where + ": a second chip named '" + chip.name + "'");
    }
    chips.push_back(lines.commandLine(chip));
  }
  Supervisor(std::move(chips), plan.restart, command.get_name(), context.options.json,
             context.interrupt)
      .run();
}

}  // namespace kly::tool
