/*
 * Appends Telnet sequences to a caller's buffer; only the payload is escaped, never the framing
 * bytes.
 */
#include "tools/kly/rfc2217/Telnet.h"

#include <algorithm>

namespace kly::tool::telnet {

void appendEscaped(platform::ByteData& out, std::span<const std::uint8_t> data) {
  // Reserves one extra byte per IAC: 41 FF 42 grows the buffer by four.
  out.reserve(out.size() + data.size() + static_cast<std::size_t>(std::ranges::count(data, IAC)));
  for (const std::uint8_t byte : data) {
    out.push_back(byte);
    if (byte == IAC) {
      out.push_back(IAC);
    }
  }
}

void appendNegotiation(platform::ByteData& out, Verb verb, std::uint8_t option) {
  out.insert(out.end(), {IAC, static_cast<std::uint8_t>(verb), option});
}

void appendSubnegotiation(platform::ByteData& out, std::uint8_t option,
                          std::span<const std::uint8_t> payload) {
  out.insert(out.end(), {IAC, SB, option});
  // An unescaped 255 followed by 240 would end the sub-negotiation early.
  appendEscaped(out, payload);
  out.insert(out.end(), {IAC, SE});
}

}  // namespace kly::tool::telnet
