/*
 * Checks that a streaming Telnet parser reports the right events in the right order, wherever its
 * input is cut. Bytes go in through feed, which calls back into a Recorder; that turns each report
 * into a line of text, and the tests compare the whole list with the expected one. The table's
 * cases run twice, in one piece and byte by byte, each time with a fresh parser and recorder,
 * because a parser carries its place in a sequence from one feed to the next. Two further tests
 * cover chosen cuts and the round trip through the escaping functions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/kly/rfc2217/Telnet.h"
#include "tools/kly/rfc2217/TelnetParser.h"

namespace kly::tool {
namespace {

using platform::ByteData;
using ::testing::ElementsAreArray;

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto byte : bytes) {
    // Two digits and the terminating zero take three chars. The padding in %02x keeps every byte
    // two digits wide, so joined runs stay unambiguous.
    char two[4];
    std::snprintf(two, sizeof two, "%02x", byte);
    text += two;
  }
  return text;
}

// Writes down what the parser reports; consecutive data runs are joined, so the record does not
// depend on how the input was cut.
class Recorder : public TelnetParser::Handler {
 public:
  std::vector<std::string> events;

  void onData(std::span<const std::uint8_t> data) override {
    ASSERT_FALSE(data.empty());
    // After "data 61", a run holding 0x62 makes "data 6162". Any other event in between starts a
    // new entry, so the order of data and commands is still checked.
    if (!events.empty() && events.back().starts_with("data ")) {
      events.back() += hex(data);
    } else {
      events.push_back("data " + hex(data));
    }
  }
  void onNegotiation(telnet::Verb verb, std::uint8_t option) override {
    events.push_back("verb " + std::to_string(static_cast<int>(verb)) + " " +
                     std::to_string(option));
  }
  void onSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
    events.push_back("sb " + std::to_string(option) + " " + hex(payload));
  }
  void onCommand(std::uint8_t command) override {
    events.push_back("command " + std::to_string(command));
  }
  // Keeps that something was malformed and where it fell among the events, but not the wording,
  // which can change without breaking a case.
  void onMalformed(const std::string& /*what*/) override { events.emplace_back("malformed"); }
};

std::vector<std::string> parseWhole(const ByteData& input) {
  TelnetParser parser;
  Recorder recorder;
  parser.feed(input, recorder);
  return recorder.events;
}

std::vector<std::string> parseBytewise(const ByteData& input) {
  TelnetParser parser;
  Recorder recorder;
  for (const auto byte : input) {
    // The span points at the loop's own copy, which is gone after this round, so the parser has to
    // copy whatever it needs later.
    parser.feed(std::span(&byte, 1), recorder);
  }
  return recorder.events;
}

ByteData operator+(ByteData a, const ByteData& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The name becomes part of the gtest test name, so it must be unique and hold only letters and
// digits.
struct Case {
  const char* name;
  ByteData input;
  std::vector<std::string> events;
};

class TelnetParserCases : public ::testing::TestWithParam<Case> {};

// Every case gives the same events whole and cut into single bytes.
TEST_P(TelnetParserCases, ReportsTheSameEventsHoweverTheInputIsCut) {
  const auto& c = GetParam();
  EXPECT_THAT(parseWhole(c.input), ElementsAreArray(c.events));
  EXPECT_THAT(parseBytewise(c.input), ElementsAreArray(c.events));
}

// In the doubled-IAC case, 2 * max + 4 bytes of 0xFF pair up into max + 2 payload bytes, just past
// the bound. The count is even, so no IAC is left over to pair with 'e', and the closing 0xFF 0xF0
// is still seen.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TelnetParserCases,
    ::testing::Values(
        Case{"DoubledIacIsOneDataByte",
             {'a', 0xFF, 0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF},
             {"data 61ff62ffff"}},
        Case{"NegotiationsBetweenData",
             {'a', 0xFF, 0xFB, 0x2C, 'b', 0xFF, 0xFD, 0x00},
             {"data 61", "verb 251 44", "data 62", "verb 253 0"}},
        Case{"SubnegotiationWithDoubledIac",
             {0xFF, 0xFA, 0x2C, 0x01, 0xFF, 0xFF, 0x00, 0xFF, 0xF0, 'z'},
             {"sb 44 01ff00", "data 7a"}},
        Case{"OtherCommands",
             {0xFF, 0xF1, 0xFF, 0xF6, 'x'},
             {"command 241", "command 246", "data 78"}},
        Case{"IacBeforeNonCommandIsData",
             {'a', 0xFF, 0x41, 'b'},
             {"data 61", "malformed", "data ff4162"}},
        Case{"IacBeforeNonCommandInsideSubnegotiation",
             {0xFF, 0xFA, 0x2C, 0x00, 0xFF, 0x41, 0xFF, 0xF0},
             {"malformed", "sb 44 00ff41"}},
        Case{"SubnegotiationCutShortByCommand",
             {0xFF, 0xFA, 0x2C, 0x01, 0x00, 0xFF, 0xFB, 0x03, 'q'},
             {"malformed", "verb 251 3", "data 71"}},
        Case{"EmptySubnegotiation", {0xFF, 0xFA, 0xFF, 0xF0, 'k'}, {"malformed", "data 6b"}},
        // Past its bound a sub-negotiation is told once and its bytes are dropped up to its
        // end, or for good when it never ends: none of them is ever data.
        Case{"AnOverlongSubnegotiationIsDroppedToItsEnd",
             ByteData{0xFF, 0xFA, 0x2C} + ByteData(TelnetParser::maxSubnegotiation + 100, 'x') +
                 ByteData{0xFF, 0xF0, 't', 'a', 'i', 'l'},
             {"malformed", "data 7461696c"}},
        Case{"ASubnegotiationThatNeverEndsIsNeverData",
             ByteData{0xFF, 0xFA, 0x2C} + ByteData(3 * TelnetParser::maxSubnegotiation, 'x'),
             {"malformed"}},
        Case{"DoubledIacsCannotGrowASubnegotiationWithoutBound",
             ByteData{0xFF, 0xFA, 0x2C} + ByteData(2 * TelnetParser::maxSubnegotiation + 4, 0xFF) +
                 ByteData{'e', 0xFF, 0xF0, 'f'},
             {"malformed", "data 66"}},
        Case{"AnOverlongSubnegotiationCutShortGivesWayToTheCommand",
             ByteData{0xFF, 0xFA, 0x2C} + ByteData(TelnetParser::maxSubnegotiation + 1, 'x') +
                 ByteData{0xFF, 0xFB, 0x03, 'q'},
             {"malformed", "verb 251 3", "data 71"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cuts fall inside the payload, between the closing IAC and its 0xF0, and between the two
// halves of a doubled IAC.
TEST(TelnetParser, SequenceCutAtTheEndOfAPieceCarriesOnInTheNext) {
  TelnetParser parser;
  Recorder recorder;
  parser.feed(ByteData{0xFF, 0xFA, 0x2C, 0x01, 0x00}, recorder);
  parser.feed(ByteData{0x25, 0x80, 0xFF}, recorder);
  // The payload must be held back until 0xF0 completes the ending.
  EXPECT_TRUE(recorder.events.empty());
  parser.feed(ByteData{0xF0, 0xFF}, recorder);
  parser.feed(ByteData{0xFF}, recorder);
  EXPECT_THAT(recorder.events, ElementsAreArray({"sb 44 01002580", "data ff"}));
}

TEST(TelnetParser, EveryByteValueSurvivesEscapingAndParsing) {
  ByteData data;
  // The counter is an int because a std::uint8_t would wrap to 0 and never reach 256.
  for (int i = 0; i < 256; ++i) {
    data.push_back(static_cast<std::uint8_t>(i));
  }
  data.insert(data.end(), 9, 0xFF);  // a run of IAC, odd in length
  ByteData wire;
  telnet::appendEscaped(wire, data);
  // This payload ends in 0xFF right before the closing IAC, and the data before it ends in 0xFF
  // right before the opening one, so one badly escaped byte would shift the pairing and spoil the
  // events.
  telnet::appendSubnegotiation(wire, telnet::comPortOption, ByteData{0x65, 0xFF, 0x00, 0xFF});
  EXPECT_THAT(parseWhole(wire),
              ElementsAreArray({"data " + hex(data), std::string("sb 44 65ff00ff")}));
}

}  // namespace
}  // namespace kly::tool
