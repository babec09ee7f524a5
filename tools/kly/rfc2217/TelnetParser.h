#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/foundation/ByteData.h"
#include "tools/kly/rfc2217/Telnet.h"

namespace kly::tool {

// Splits a Telnet byte stream into data, negotiations, sub-negotiations and other commands.
// Bytes may arrive in pieces of any size: a sequence cut between two pieces carries on in the
// next. Malformed input is reported and stepped over, never trusted:
// - IAC before a byte that is no command: both bytes are data, or sub-negotiation bytes (a peer
//   that forgot to double);
// - a sub-negotiation cut short by IAC and another command: dropped, the command is taken;
// - a sub-negotiation longer than `maxSubnegotiation`: reported once and dropped, every byte of
//   it up to its IAC SE (or the next command) as well: what a peer meant for Telnet is never
//   data, even when it never ends;
// - an empty sub-negotiation (IAC SB IAC SE): dropped.
class TelnetParser {
 public:
  class Handler {
   public:
    virtual ~Handler() = default;
    // A run of data bytes, IAC undoubled.
    virtual void onData(std::span<const std::uint8_t> data) = 0;
    virtual void onNegotiation(telnet::Verb verb, std::uint8_t option) = 0;
    // IAC SB <option> <payload> IAC SE, the payload undoubled.
    virtual void onSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) = 0;
    // Any other command (NOP, GA, BRK, AYT ...).
    virtual void onCommand(std::uint8_t command) = 0;
    virtual void onMalformed(const std::string& what) = 0;
  };

  static constexpr std::size_t maxSubnegotiation = 512;

  void feed(std::span<const std::uint8_t> bytes, Handler& handler);

 private:
  enum class State { data, command, option, subnegotiation, subnegotiationCommand };

  // Takes the byte after an IAC met among data.
  void takeCommand(std::uint8_t byte, Handler& handler);
  // Adds a byte to the sub-negotiation; past its bound, drops it and the rest of it.
  void keep(std::uint8_t byte, Handler& handler);
  void endSubnegotiation();
  // Takes the byte after an IAC met inside a sub-negotiation.
  void takeSubnegotiationCommand(std::uint8_t byte, Handler& handler);

  State state_ = State::data;
  telnet::Verb verb_ = telnet::Verb::will;
  platform::ByteData subnegotiation_;  // option byte, then the payload
  bool discarding_ = false;            // the sub-negotiation under way is past its bound
};

}  // namespace kly::tool
