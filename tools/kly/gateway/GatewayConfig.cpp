/*
 * Turns a gateway's TOML file into a GatewayPlan in one walk over the parsed tree. read() hands
 * each top-level table to readChips or readRestart, which check shapes and ranges and turn option
 * values into the text a command line would carry. Whatever is wrong goes through fail(), which
 * throws, so the first problem found is the only one told and no partial plan gets out.
 */
#include "tools/kly/gateway/GatewayConfig.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

namespace {

class ConfigReader {
 public:
  explicit ConfigReader(std::string path) : path_(std::move(path)) {}

  GatewayPlan read() {
    toml::table root;
    try {
      // A syntax error is rethrown through fail(), so it reaches the caller in the same form as a
      // wrong key.
      root = toml::parse_file(path_);
    } catch (const toml::parse_error& error) {
      fail(error.source(), std::string(error.description()));
    }
    GatewayPlan plan;
    for (const auto& [key, node] : root) {
      if (key == "chips") {
        readChips(node, plan);
      } else if (key == "restart") {
        readRestart(node, plan.restart);
      } else {
        fail(node.source(), "unknown table or key '" + std::string(key.str()) +
                                "': the file holds [chips.NAME] tables and a [restart] table");
      }
    }
    // Catches a file without a chips table as well as one whose chips table is empty.
    if (plan.chips.empty()) {
      fail({}, "no chip: give each one a [chips.NAME] table");
    }
    return plan;
  }

 private:
  [[noreturn]] void fail(const toml::source_region& where, const std::string& message) const {
    throw ToolFailure(ExitStatus::usage, at(where) + ": " + message);
  }

  std::string at(const toml::source_region& where) const {
    return where.begin.line == 0 ? path_ : path_ + ":" + std::to_string(where.begin.line);
  }

  void readChips(const toml::node& node, GatewayPlan& plan) const {
    const auto* chips = node.as_table();
    if (chips == nullptr) {
      fail(node.source(), "'chips' must hold a table for each chip ([chips.NAME])");
    }
    // A TOML table iterates in key order, so the chips come out sorted by name, whatever their
    // order in the file.
    for (const auto& [name, chipNode] : *chips) {
      plan.chips.push_back(readChip(std::string(name.str()), chipNode));
    }
  }

  GatewayChip readChip(const std::string& name, const toml::node& node) const {
    const auto* table = node.as_table();
    if (table == nullptr) {
      fail(node.source(), "chips." + name + " must be a table of the chip's options");
    }
    // Control characters and DEL are refused: the name goes in front of output lines, where a
    // newline would split them. Bytes from 0x80 up pass, so UTF-8 names work, and taking them as
    // unsigned char keeps them from comparing as negative.
    if (name.empty() || std::any_of(name.begin(), name.end(),
                                    [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
      fail(node.source(), "a chip's name must be text that can be printed");
    }
    GatewayChip chip{name, {}, at(node.source())};
    bool hasTo = false;
    for (const auto& [key, value] : *table) {
      const std::string option(key.str());
      hasTo = hasTo || option == "to";
      chip.options.push_back(readOption(name, option, value));
    }
    // A table [chips.lamp] without `to` gets the option to = lamp in front, carrying the table's
    // own position for messages. An explicit `to` stays where key order puts it.
    if (!hasTo) {
      chip.options.insert(chip.options.begin(),
                          ChipOption{"to", ChipOption::Form::values, {name}, chip.where});
    }
    return chip;
  }

  ChipOption readOption(const std::string& chip, const std::string& key,
                        const toml::node& node) const {
    ChipOption option{key, ChipOption::Form::values, {}, at(node.source())};
    // value_exact converts nothing, so only a real TOML boolean becomes a flag; the text "true"
    // stays a value.
    if (const auto flag = node.value_exact<bool>()) {
      option.form = *flag ? ChipOption::Form::flagOn : ChipOption::Form::flagOff;
      return option;
    }
    if (const auto* array = node.as_array()) {
      // An empty list would make an option with no values, which would be given zero times and so
      // vanish without a word.
      if (array->empty()) {
        fail(node.source(), "chip '" + chip + "': " + key + " is an empty list");
      }
      // Each item becomes one value: [1, 2] gives "1" and "2". A list inside the list is refused
      // by scalar().
      for (const auto& item : *array) {
        option.values.push_back(scalar(chip, key, item));
      }
      return option;
    }
    option.values.push_back(scalar(chip, key, node));
    return option;
  }

  // A value as the command line would carry it.
  std::string scalar(const std::string& chip, const std::string& key,
                     const toml::node& node) const {
    if (const auto text = node.value_exact<std::string>()) {
      return *text;
    }
    if (const auto whole = node.value_exact<std::int64_t>()) {
      return std::to_string(*whole);
    }
    if (const auto real = node.value_exact<double>()) {
      return shortest(*real);
    }
    fail(node.source(), "chip '" + chip + "': " + key +
                            " must be text, a number, true or false, or a list of them");
  }

  // to_chars without a precision writes the fewest digits that read back as the same double, so
  // 0.1 stays "0.1" and 2.0 becomes "2". It adds no terminating zero, hence the end pointer, and
  // 32 bytes hold any double in this form.
  static std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
  }

  void readRestart(const toml::node& node, RestartPolicy::Settings& settings) const {
    const auto* table = node.as_table();
    if (table == nullptr) {
      fail(node.source(), "'restart' must be a table ([restart])");
    }
    for (const auto& [key, value] : *table) {
      if (key == "delay") {
        settings.firstDelay = seconds(value, "delay");
      } else if (key == "max-delay") {
        settings.maxDelay = seconds(value, "max-delay");
      } else if (key == "attempts") {
        const auto attempts = value.value_exact<std::int64_t>();
        // 0 is allowed and means that a chip is given up at its first quick failure. The upper
        // bound also keeps the cast to int from losing anything.
        if (!attempts || *attempts < 0 || *attempts > 1000) {
          fail(value.source(), "restart.attempts must be a whole number from 0 to 1000");
        }
        settings.attempts = static_cast<int>(*attempts);
      } else {
        fail(value.source(), "unknown key restart." + std::string(key.str()) +
                                 ": the restart table takes delay, max-delay and attempts");
      }
    }
    // Compared after the loop, because either key may come first or be absent. Defaults count too:
    // delay = 60 alone is refused, since max-delay is then still 30.
    if (settings.maxDelay < settings.firstDelay) {
      fail(node.source(), "restart.max-delay must not be below restart.delay");
    }
  }

  platform::Duration seconds(const toml::node& node, const std::string& key) const {
    const auto value = node.value<double>();  // an integer is read as seconds as well
    // NaN would pass both range comparisons, so it needs the isfinite test.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > 3600) {
      fail(node.source(), "restart." + key + " must be a number of seconds from 0 to 3600");
    }
    return platform::seconds(*value);
  }

  std::string path_;
};

}  // namespace

GatewayPlan readGatewayConfig(const std::string& path) {
  return ConfigReader(path).read();
}

}  // namespace kly::tool
