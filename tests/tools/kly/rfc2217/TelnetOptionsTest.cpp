/*
 * Checks the telnet option negotiation by handing a TelnetOptions object verbs from a peer and
 * comparing the bytes it appends as its answer. The rule behind the tests is that an answer is
 * sent only where a request changes an option or has to be refused, since two ends that confirm
 * each other's confirmations would never stop. The last test joins two such objects through real
 * parsers to show that they come to rest.
 */
#include <gtest/gtest.h>

#include "tools/kly/rfc2217/TelnetOptions.h"
#include "tools/kly/rfc2217/TelnetParser.h"

namespace kly::tool {
namespace {

using platform::ByteData;
using telnet::Verb;

constexpr std::uint8_t WILL = telnet::WILL, WONT = telnet::WONT, DO = telnet::DO,
                       DONT = telnet::DONT, IAC = telnet::IAC;

// The first set holds the options this end may switch on itself, the second those it lets the peer
// switch on. Option 44 is in the first alone, so DO 44 is agreed to and WILL 44 refused.
TelnetOptions server() {
  return TelnetOptions({telnet::binaryOption, telnet::comPortOption}, {telnet::binaryOption});
}

TEST(TelnetOptions, AnswersOnlyRequestsThatChangeAnOption) {
  struct Step {
    Verb verb;
    std::uint8_t option;
    ByteData answer;
  };
  const Step steps[] = {
      {Verb::doIt, telnet::comPortOption, {IAC, WILL, 44}},  // agreed
      {Verb::doIt, telnet::comPortOption, {}},               // already on: no answer, no loop
      {Verb::doIt, telnet::echoOption, {IAC, WONT, 1}},      // not ours to enable
      {Verb::will, telnet::comPortOption, {IAC, DONT, 44}},  // not accepted on their side
      {Verb::dont, telnet::echoOption, {}},                  // off already
      {Verb::dont, telnet::comPortOption, {IAC, WONT, 44}},  // switched off: acknowledged once
      {Verb::dont, telnet::comPortOption, {}},
      {Verb::will, telnet::binaryOption, {IAC, DO, 0}},
  };
  // One object goes through the steps in order, so each answer depends on those before: DO 44 gets
  // WILL the first time and silence the second.
  auto options = server();
  for (const auto& step : steps) {
    ByteData out;
    options.receive(step.verb, step.option, out);
    EXPECT_EQ(out, step.answer) << static_cast<int>(step.verb) << " " << int{step.option};
  }
  EXPECT_FALSE(options.ours(telnet::comPortOption));
  EXPECT_TRUE(options.theirs(telnet::binaryOption));
}

TEST(TelnetOptions, OwnRequestIsAskedOnceAndItsAnswerNotAnswered) {
  auto options = server();
  ByteData out;
  options.requestOurs(telnet::binaryOption, out);
  options.requestOurs(telnet::binaryOption, out);
  options.requestTheirs(telnet::binaryOption, out);
  options.requestOurs(telnet::echoOption, out);  // not ours to offer: never asked
  EXPECT_EQ(out, (ByteData{IAC, WILL, 0, IAC, DO, 0}));

  out.clear();
  // DO 0 is the peer's consent to the WILL 0 sent above, and WONT 0 its refusal of the DO 0. Both
  // settle an open request, so neither may be answered.
  options.receive(Verb::doIt, telnet::binaryOption, out);
  options.receive(Verb::wont, telnet::binaryOption, out);  // the peer refuses its side
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(options.ours(telnet::binaryOption));
  EXPECT_FALSE(options.theirs(telnet::binaryOption));
}

// Two ends that both ask for everything settle after one exchange, agreeing on each option.
TEST(TelnetOptions, TwoEndsAskingAtOnceSettleWithoutLooping) {
  // Passes what one end's parser finds to that end's options, with the answers going to the buffer
  // for the other end. Data or a malformed sequence would mean the options wrote bytes that are
  // not proper negotiation.
  class Feed : public TelnetParser::Handler {
   public:
    Feed(TelnetOptions& options, ByteData& out) : options_(options), out_(out) {}
    void onData(std::span<const std::uint8_t>) override { ADD_FAILURE() << "data"; }
    void onNegotiation(Verb verb, std::uint8_t option) override {
      options_.receive(verb, option, out_);
    }
    void onSubnegotiation(std::uint8_t, std::span<const std::uint8_t>) override {}
    void onCommand(std::uint8_t) override {}
    void onMalformed(const std::string&) override { ADD_FAILURE() << "malformed"; }

   private:
    TelnetOptions& options_;
    ByteData& out_;
  };

  // The ends differ only in option 44: `a` may perform it and `b` accepts it from `a`, but not the
  // other way round.
  TelnetOptions a({0, 3, 44}, {0, 3});
  TelnetOptions b({0, 3}, {0, 3, 44});
  ByteData toB, toA;
  for (const std::uint8_t option : {0, 3, 44}) {
    a.requestOurs(option, toB);
    a.requestTheirs(option, toB);
    b.requestOurs(option, toA);
    b.requestTheirs(option, toA);
  }
  TelnetParser parseA, parseB;
  int exchanges = 0;
  while (!toA.empty() || !toB.empty()) {
    ASSERT_LT(++exchanges, 4) << "the ends keep answering each other";
    // Both buffers are emptied before either end reads, so answers written now are delivered in
    // the next round, as if the two messages had crossed on the wire.
    const ByteData forA = std::exchange(toA, {});
    const ByteData forB = std::exchange(toB, {});
    Feed feedA(a, toB), feedB(b, toA);
    parseA.feed(forA, feedA);
    parseB.feed(forB, feedB);
  }
  for (const std::uint8_t option : {0, 3}) {
    EXPECT_TRUE(a.ours(option) && a.theirs(option) && b.ours(option) && b.theirs(option));
  }
  EXPECT_TRUE(a.ours(44) && b.theirs(44));
  EXPECT_FALSE(a.theirs(44) || b.ours(44));
}

}  // namespace
}  // namespace kly::tool
