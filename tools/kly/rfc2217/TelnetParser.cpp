/*
 * Walks the input byte by byte through a state machine that outlives each call, so a sequence may
 * be split at any point. Plain data goes to the handler as slices of the caller's buffer, whereas
 * sub-negotiation bytes are copied into a bounded buffer until their IAC SE. The byte after an IAC
 * is judged by one of two functions, depending on whether the IAC stood among data or inside a
 * sub-negotiation.
 */
#include "tools/kly/rfc2217/TelnetParser.h"

#include <cstdio>

namespace kly::tool {

namespace {

using namespace telnet;

// The lowest command code (SE); bytes below it after an IAC are no command.
constexpr std::uint8_t firstCommand = SE;

std::string hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

bool isVerb(std::uint8_t byte) {
  return byte == WILL || byte == WONT || byte == DO || byte == DONT;
}

}  // namespace

void TelnetParser::feed(std::span<const std::uint8_t> bytes, Handler& handler) {
  static constexpr std::uint8_t iac[] = {IAC};
  std::size_t runStart = 0;  // first byte of the data run being gathered
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t byte = bytes[i];
    switch (state_) {
      case State::data:
        if (byte == IAC) {
          if (i > runStart) {
            handler.onData(bytes.subspan(runStart, i - runStart));
          }
          state_ = State::command;
        }
        continue;  // the run goes on
      case State::command:
        if (byte < firstCommand || byte == IAC) {
          if (byte != IAC) {
            handler.onMalformed("IAC before the non-command byte " + hex(byte) +
                                ": both taken as data");
            // The IAC may have been the last byte of an earlier piece, so it is delivered from a
            // constant and not as a slice of `bytes`.
            handler.onData(iac);
          }
          state_ = State::data;
          // For a doubled IAC this is the second one: 41 FF FF 42 gives the runs 41 and FF 42.
          runStart = i;  // this byte opens the next run
          continue;
        }
        takeCommand(byte, handler);
        break;
      case State::option:
        handler.onNegotiation(verb_, byte);
        state_ = State::data;
        break;
      case State::subnegotiation:
        if (byte == IAC) {
          state_ = State::subnegotiationCommand;
        } else {
          keep(byte, handler);
        }
        break;
      case State::subnegotiationCommand:
        takeSubnegotiationCommand(byte, handler);
        break;
    }
    runStart = i + 1;
  }
  // When the piece ends in an IAC the state is already command and the run before it was
  // delivered, so nothing is sent twice.
  if (state_ == State::data && runStart < bytes.size()) {
    handler.onData(bytes.subspan(runStart));
  }
}

void TelnetParser::takeSubnegotiationCommand(std::uint8_t byte, Handler& handler) {
  if (byte == SE) {
    if (discarding_) {
      // Told when it grew past its bound.
    } else if (subnegotiation_.empty()) {
      handler.onMalformed("empty sub-negotiation: dropped");
    } else {
      handler.onSubnegotiation(subnegotiation_.front(), std::span(subnegotiation_).subspan(1));
    }
    endSubnegotiation();
  } else if (byte == IAC || byte < firstCommand) {
    state_ = State::subnegotiation;
    if (byte != IAC) {
      if (!discarding_) {
        handler.onMalformed("IAC before the non-command byte " + hex(byte) +
                            " in a sub-negotiation: both taken as its bytes");
      }
      keep(IAC, handler);
    }
    keep(byte, handler);
  } else {
    if (!discarding_) {
      handler.onMalformed("sub-negotiation cut short by IAC " + hex(byte) + ": dropped");
    }
    // Comes before takeCommand(), because it sets the state to data and would undo the state the
    // new command selects.
    endSubnegotiation();
    takeCommand(byte, handler);
  }
}

void TelnetParser::keep(std::uint8_t byte, Handler& handler) {
  if (discarding_) {
    return;
  }
  // The option byte counts towards the bound: with 512, the longest payload is 511 bytes and the
  // 513th byte starts the discarding.
  if (subnegotiation_.size() < maxSubnegotiation) {
    subnegotiation_.push_back(byte);
    return;
  }
  handler.onMalformed("sub-negotiation longer than " + std::to_string(maxSubnegotiation) +
                      " bytes: dropped up to its IAC SE");
  subnegotiation_.clear();
  discarding_ = true;
}

void TelnetParser::endSubnegotiation() {
  subnegotiation_.clear();
  discarding_ = false;
  state_ = State::data;
}

void TelnetParser::takeCommand(std::uint8_t byte, Handler& handler) {
  if (isVerb(byte)) {
    verb_ = static_cast<Verb>(byte);
    state_ = State::option;
  } else if (byte == SB) {
    subnegotiation_.clear();
    state_ = State::subnegotiation;
  } else {
    handler.onCommand(byte);
    state_ = State::data;
  }
}

}  // namespace kly::tool
