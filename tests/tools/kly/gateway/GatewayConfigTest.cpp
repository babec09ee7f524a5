/*
 * Writes small TOML texts to a temporary file, reads them with readGatewayConfig and checks the
 * plan or the ToolFailure that comes out. The good case flattens each chip's options into strings,
 * so that order, spelling and repetition are compared at once. The bad cases check the exit status
 * and the place and wording of the message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/gateway/GatewayConfig.h"

namespace kly::tool {
namespace {

// The name depends on the process alone, so each call overwrites the text of the one before: read
// a config before writing the next. The temporary stream closes at the end of its statement, so
// the text is on disk when the path is returned.
std::string writeConfig(const std::string& text) {
  const auto path = std::filesystem::path(::testing::TempDir()) /
                    ("gateway-" + std::to_string(::getpid()) + ".toml");
  std::ofstream(path) << text;
  return path.string();
}

// Each option as the command line carries it.
std::vector<std::string> arguments(const GatewayChip& chip) {
  std::vector<std::string> result;
  for (const auto& option : chip.options) {
    switch (option.form) {
      case ChipOption::Form::flagOn:
        result.push_back("--" + option.key);
        break;
      case ChipOption::Form::flagOff:
        // Keeps a key set to false apart from a key that is absent, which adds no string.
        result.push_back("no --" + option.key);
        break;
      case ChipOption::Form::values:
        // A list repeats the option once per value: ["cts,ri", "none"] gives two strings, and the
        // comma inside the first does not split it.
        for (const auto& value : option.values) {
          result.push_back("--" + option.key + " " + value);
        }
        break;
    }
  }
  return result;
}

// Chips and their options come in the order of their names.
TEST(GatewayConfig, EveryKindOfValueBecomesTheOptionItWouldBeOnTheCommandLine) {
  const auto plan = readGatewayConfig(writeConfig(R"(
[chips.bench]
listen = "0.0.0.0:2217"
reconnect = true
baud = 9600
latency = 2.5
modem-inputs = ["cts,ri", "none"]

[chips.lab]
to = "BX726-B"
reconnect = false

[restart]
delay = 0.5
max-delay = 8
attempts = 3
)"));
  ASSERT_EQ(plan.chips.size(), 2u);
  EXPECT_EQ(plan.chips[0].name, "bench");
  // The bench table has no "to", so its own name is expected there; lab sets one and keeps it.
  EXPECT_EQ(arguments(plan.chips[0]),
            (std::vector<std::string>{"--to bench", "--baud 9600", "--latency 2.5",
                                      "--listen 0.0.0.0:2217", "--modem-inputs cts,ri",
                                      "--modem-inputs none", "--reconnect"}));
  EXPECT_EQ(plan.chips[1].name, "lab");
  EXPECT_EQ(arguments(plan.chips[1]), (std::vector<std::string>{"no --reconnect", "--to BX726-B"}));
  EXPECT_EQ(plan.restart.firstDelay, platform::seconds(0.5));
  EXPECT_EQ(plan.restart.maxDelay, platform::seconds(8));
  EXPECT_EQ(plan.restart.attempts, 3);
}

TEST(GatewayConfig, WhatIsWrongIsToldWithItsLine) {
  // Fragments such as ":3: " hold the line number, counted from 1, that follows the path in the
  // message.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[chips.a]\nto = \"BX726-A\"\nlisten = \n", ":3: "},
      {"[chips.a]\nbaud = 1979-05-27\n", ":2: chip 'a': baud must be text, a number"},
      {"[chips.a]\nmtu = []\n", ":2: chip 'a': mtu is an empty list"},
      {"[chips.a]\nmtu = [[1]]\n", ":2: chip 'a': mtu must be text"},
      {"[chips]\na = 1\n", ":2: chips.a must be a table"},
      {"chips = 3\n", ":1: 'chips' must hold a table"},
      {"[chip.a]\n", ":1: unknown table or key 'chip'"},
      {"[restart]\ndelay = 1\n", ": no chip"},
      {"[chips.a]\n[restart]\nattempts = -1\n", ":3: restart.attempts must be a whole number"},
      {"[chips.a]\n[restart]\ndelay = 10\nmax-delay = 2\n", "max-delay must not be below"},
      {"[chips.a]\n[restart]\nwait = 2\n", ":3: unknown key restart.wait"},
      {"[chips.\"\"]\n", "a chip's name must be text that can be printed"},
  };
  for (const auto& c : cases) {
    const std::string path = writeConfig(c.text);
    try {
      readGatewayConfig(path);
      // Records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const ToolFailure& failure) {
      EXPECT_EQ(failure.status(), ExitStatus::usage);
      EXPECT_TRUE(failure.message().starts_with(path)) << failure.message();
      EXPECT_NE(failure.message().find(c.message), std::string::npos)
          << c.text << " gave: " << failure.message();
    }
  }
}

}  // namespace
}  // namespace kly::tool
