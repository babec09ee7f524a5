// The README's kly examples, run as they stand: each command's output and exit status must be
// what the README shows, times, rates and the progress of the moment aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "KlyRun.h"

namespace kly::tool::testing {
namespace {

constexpr const char* kPrompt = "$ ";
constexpr const char* kKly = "./build/tools/kly/kly";

struct Example {
  std::string command;  // as the README writes it
  std::vector<std::string> output;
  std::optional<int> status;  // from a following "echo $?"
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> result;
  for (std::string word; in >> word;) {
    result.push_back(word);
  }
  return result;
}

// Every command of the README's text blocks that runs kly, with what follows it.
std::vector<Example> readmeExamples() {
  std::ifstream in(README_PATH);
  std::vector<Example> examples;
  bool inText = false;
  Example* current = nullptr;
  bool statusNext = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      inText = line == "```text";
      current = nullptr;
      continue;
    }
    if (!inText) {
      continue;
    }
    if (line.starts_with(kPrompt)) {
      const std::string command = line.substr(2);
      statusNext = command == "echo $?" && current != nullptr;
      if (!statusNext) {
        current = command.find(kKly) != std::string::npos ? &examples.emplace_back() : nullptr;
        if (current != nullptr) {
          current->command = command;
        }
      }
      continue;
    }
    if (statusNext) {
      current->status = std::stoi(line);
      statusNext = false;
    } else if (current != nullptr) {
      current->output.push_back(line);
    }
  }
  return examples;
}

// A line with what changes from run to run made fixed: times, rates, and on progress lines the
// bytes done so far.
std::string steady(const std::string& line) {
  static const std::regex rate("[0-9.]+ (B|KiB|MiB|GiB)/s");
  static const std::regex seconds("[0-9]+\\.[0-9]+ s\\b");
  static const std::regex amount("[0-9.]+ (B|KiB|MiB|GiB)\\b");
  std::string text = std::regex_replace(line, rate, "#/s");
  text = std::regex_replace(text, seconds, "# s");
  if (text.starts_with("progress:")) {
    text = std::regex_replace(text, amount, "#");
  }
  return text;
}

void PrintTo(const Example& example, std::ostream* out) {
  *out << example.command;
}

class KlyReadme : public ::testing::TestWithParam<Example> {};

TEST_P(KlyReadme, PrintsWhatTheReadmeShows) {
  const Example& example = GetParam();
  auto arguments = words(example.command);
  KlyRun run;
  // "echo WORDS | kly ...": the words and a line break are the input.
  if (arguments.front() == "echo") {
    const auto bar = std::find(arguments.begin(), arguments.end(), "|");
    ASSERT_NE(bar, arguments.end()) << example.command;
    for (auto word = arguments.begin() + 1; word != bar; ++word) {
      run.input += (run.input.empty() ? "" : " ") + *word;
    }
    run.input += "\n";
    arguments.erase(arguments.begin(), bar + 1);
  }
  ASSERT_EQ(arguments.front(), kKly);
  arguments.erase(arguments.begin());
  run.mergeErr = true;
  if (arguments.back() == "2>/dev/null") {
    run.mergeErr = false;
    arguments.pop_back();
  }
  const std::string data = writeTestFile("readme", std::size_t{64} * 1024);
  std::replace(arguments.begin(), arguments.end(), std::string("data.bin"), data);

  const auto result = runKly(arguments, run);
  EXPECT_EQ(result.status, example.status.value_or(0)) << result.out << result.err;
  std::vector<std::string> printed;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    printed.push_back(steady(line));
  }
  std::vector<std::string> shown;
  for (const auto& line : example.output) {
    shown.push_back(steady(line));
  }
  // The blank line that ends a text block's last example is the README's, not the tool's.
  while (!shown.empty() && shown.back().empty()) {
    shown.pop_back();
  }
  EXPECT_EQ(printed, shown) << "kly now prints:\n" << result.out;
}

std::string exampleName(const ::testing::TestParamInfo<Example>& info) {
  std::string name = std::to_string(info.index);
  for (const auto& word : words(info.param.command)) {
    if (!word.starts_with("-") && word != kKly && word.find('/') == std::string::npos) {
      name += "_";
      for (const char c : word) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
    }
  }
  return name.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(Examples, KlyReadme, ::testing::ValuesIn(readmeExamples()), exampleName);

}  // namespace
}  // namespace kly::tool::testing
