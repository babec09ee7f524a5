#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "platform/foundation/ByteData.h"
#include "tools/kly/rfc2217/Telnet.h"

namespace kly::tool {

// Telnet option negotiation for both sides of the connection, by the Q method of RFC 1143: a
// side answers only a request that changes an option's state, so two peers never loop. This
// end only ever asks for options to be enabled, so no request to disable is ever pending.
class TelnetOptions {
 public:
  // The options this end will enable on its side (WILL) and accept on the peer's (DO).
  TelnetOptions(std::initializer_list<std::uint8_t> ours,
                std::initializer_list<std::uint8_t> theirs);

  // Asks to enable an option on our side (WILL) or the peer's (DO); appends the request to
  // `out` unless it is enabled or asked for already.
  void requestOurs(std::uint8_t option, platform::ByteData& out);
  void requestTheirs(std::uint8_t option, platform::ByteData& out);
  // Takes the peer's WILL, WONT, DO or DONT; appends the answer, if one is due, to `out`.
  void receive(telnet::Verb verb, std::uint8_t option, platform::ByteData& out);

  bool ours(std::uint8_t option) const { return us_[option].state == State::yes; }
  bool theirs(std::uint8_t option) const { return him_[option].state == State::yes; }

 private:
  enum class State : std::uint8_t { no, yes, wantYes };
  struct Side {
    bool allowed = false;
    State state = State::no;
  };
  using Sides = std::array<Side, 256>;

  static void request(Sides& sides, std::uint8_t option, telnet::Verb ask, platform::ByteData& out);
  // The peer asks for (`enable`) or refuses an option of `sides`; `yes` and `no` are our answers.
  static void answer(Sides& sides, std::uint8_t option, bool enable, telnet::Verb yes,
                     telnet::Verb no, platform::ByteData& out);

  Sides us_{};
  Sides him_{};
};

}  // namespace kly::tool
