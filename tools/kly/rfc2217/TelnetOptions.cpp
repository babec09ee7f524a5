/*
 * Tracks the state of each Telnet option on both ends and writes the negotiation answers.
 * request() moves an allowed option from no to wantYes, and answer() settles it by the peer's
 * verb: DO and DONT act on us_, WILL and WONT on him_. An option that is not allowed never leaves
 * no.
 */
#include "tools/kly/rfc2217/TelnetOptions.h"

namespace kly::tool {

using telnet::Verb;

TelnetOptions::TelnetOptions(std::initializer_list<std::uint8_t> ours,
                             std::initializer_list<std::uint8_t> theirs) {
  for (const auto option : ours) {
    us_[option].allowed = true;
  }
  for (const auto option : theirs) {
    him_[option].allowed = true;
  }
}

void TelnetOptions::requestOurs(std::uint8_t option, platform::ByteData& out) {
  request(us_, option, Verb::will, out);
}

void TelnetOptions::requestTheirs(std::uint8_t option, platform::ByteData& out) {
  request(him_, option, Verb::doIt, out);
}

void TelnetOptions::request(Sides& sides, std::uint8_t option, Verb ask, platform::ByteData& out) {
  Side& side = sides[option];
  // After a refusal the state is no again, so a later call would ask anew.
  if (side.allowed && side.state == State::no) {
    side.state = State::wantYes;
    telnet::appendNegotiation(out, ask, option);
  }
}

void TelnetOptions::receive(Verb verb, std::uint8_t option, platform::ByteData& out) {
  switch (verb) {
    case Verb::will:
      answer(him_, option, true, Verb::doIt, Verb::dont, out);
      break;
    case Verb::wont:
      answer(him_, option, false, Verb::doIt, Verb::dont, out);
      break;
    case Verb::doIt:
      answer(us_, option, true, Verb::will, Verb::wont, out);
      break;
    case Verb::dont:
      answer(us_, option, false, Verb::will, Verb::wont, out);
      break;
  }
}

void TelnetOptions::answer(Sides& sides, std::uint8_t option, bool enable, Verb yes, Verb no,
                           platform::ByteData& out) {
  Side& side = sides[option];
  if (enable) {
    if (side.state == State::no) {
      // A new request: agree when allowed, else refuse (the option stays off).
      if (side.allowed) {
        side.state = State::yes;
      }
      // With option 44 allowed and off, WILL gets FF FD 2C. With option 1 not allowed, it gets FF
      // FE 01, and again on each repeat, since the state stays no.
      telnet::appendNegotiation(out, side.allowed ? yes : no, option);
    } else {
      side.state = State::yes;  // already on, or the answer to our own request
    }
  } else {
    if (side.state == State::yes) {
      telnet::appendNegotiation(out, no, option);  // acknowledge the change
    }
    side.state = State::no;  // a refusal of our request needs no answer
  }
}

}  // namespace kly::tool
