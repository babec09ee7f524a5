#pragma once

#include <cstdint>
#include <span>

#include "platform/foundation/ByteData.h"

// The Telnet wire format: command codes, the options this server negotiates, and the writers of
// each sequence. Every writer doubles IAC inside what it carries.
namespace kly::tool::telnet {

inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t SE = 240;

// The four negotiation verbs, by their codes.
enum class Verb : std::uint8_t { will = WILL, wont = WONT, doIt = DO, dont = DONT };

inline constexpr std::uint8_t binaryOption = 0;           // RFC 856
inline constexpr std::uint8_t echoOption = 1;             // RFC 857
inline constexpr std::uint8_t suppressGoAheadOption = 3;  // RFC 858
inline constexpr std::uint8_t comPortOption = 44;         // RFC 2217

// Appends `data` with every IAC doubled.
void appendEscaped(platform::ByteData& out, std::span<const std::uint8_t> data);
// IAC <verb> <option>.
void appendNegotiation(platform::ByteData& out, Verb verb, std::uint8_t option);
// IAC SB <option> <payload, IAC doubled> IAC SE.
void appendSubnegotiation(platform::ByteData& out, std::uint8_t option,
                          std::span<const std::uint8_t> payload);

}  // namespace kly::tool::telnet
