// Bytes from a network client into the RFC 2217 server. Whatever arrives, cut anywhere: the data
// that reaches the port and the settings it ends with are those of the same bytes whole, and
// everything the server sends back is well-formed Telnet. And a Telnet stream made from the same
// bytes, whose sub-negotiations alone carry the bytes 0x80 to 0xEF (ended, cut short by a
// command, never ended, of any length), puts none of them on the port: nothing meant for the
// Telnet layer is ever data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/kly/rfc2217/ComPortServer.h"
#include "tools/kly/rfc2217/Telnet.h"
#include "tools/kly/rfc2217/TelnetParser.h"

namespace {

using kly::tool::ComPortServer;
using kly::tool::PortControl;

// A port that takes every setting at once.
class Port : public ComPortServer::Port {
 public:
  ComPortServer* server = nullptr;
  std::string data;
  PortControl held;

  void write(std::span<const std::uint8_t> bytes) override {
    data.append(bytes.begin(), bytes.end());
  }
  void apply(const PortControl& wanted) override {
    held = wanted;
    server->settingsApplied(wanted);
  }
  void purge(bool /*receive*/, bool /*transmit*/) override {}
  void suspendOutput(bool /*suspended*/) override {}
  void log(const std::string& /*line*/) override {}
};

// Traps on anything in the server's output that is not well-formed Telnet.
class StrictClient : public kly::tool::TelnetParser::Handler {
 public:
  void onData(std::span<const std::uint8_t> /*data*/) override {}
  void onNegotiation(kly::tool::telnet::Verb /*verb*/, std::uint8_t /*option*/) override {}
  void onSubnegotiation(std::uint8_t /*option*/,
                        std::span<const std::uint8_t> /*payload*/) override {}
  void onCommand(std::uint8_t /*command*/) override {}
  void onMalformed(const std::string& /*what*/) override { __builtin_trap(); }
};

struct Result {
  std::string data;
  PortControl held;
};

Result run(std::span<const std::uint8_t> input, std::size_t piece) {
  Port port;
  ComPortServer server(port, PortControl{}, "kly");
  port.server = &server;
  kly::tool::TelnetParser parser;
  StrictClient client;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    server.receive(input.subspan(at, std::min(piece, input.size() - at)));
    server.modemLines(input[at]);
    const std::uint8_t fromPort[] = {input[at], 0xFF};
    server.send(fromPort);
    const auto output = server.takeOutput();
    if (server.speaksTelnet()) {
      parser.feed(output, client);
    }
  }
  return {port.data, port.held};
}

constexpr std::uint8_t IAC = kly::tool::telnet::IAC;
constexpr std::uint8_t SB = kly::tool::telnet::SB;
constexpr std::uint8_t SE = kly::tool::telnet::SE;
constexpr std::uint8_t WILL = kly::tool::telnet::WILL;

// Bytes only a sub-negotiation carries in the stream made below.
bool marked(std::uint8_t byte) {
  return byte >= 0x80 && byte < SE;
}

// A Telnet stream that opens the option, then one piece for each input byte (and those after
// it): data (below 0x80, IAC doubled, or IAC before a byte that is no command), negotiations,
// other commands, and sub-negotiations of marked bytes.
std::vector<std::uint8_t> telnetStream(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> out = {IAC, WILL, 44, IAC, kly::tool::telnet::DO, 44};
  std::size_t at = 0;
  const auto next = [&] { return at < input.size() ? input[at++] : std::uint8_t{0}; };
  while (at < input.size()) {
    const std::uint8_t op = next();
    switch (op % 8) {
      case 0:
      case 1:
        for (int n = op / 8 + 1; n > 0; --n) {
          out.push_back(next() & 0x7F);
        }
        break;
      case 2:
        out.insert(out.end(), {IAC, IAC});
        break;
      case 3:
        out.insert(out.end(), {IAC, static_cast<std::uint8_t>(WILL + next() % 4), next()});
        break;
      case 4:
        out.insert(out.end(), {IAC, static_cast<std::uint8_t>(241 + next() % 9)});
        break;
      case 7:
        out.insert(out.end(), {IAC, static_cast<std::uint8_t>(next() & 0x7F)});
        break;
      default: {
        out.insert(out.end(), {IAC, SB, next()});
        // Up to 64 KiB, far past any bound a server may keep.
        const std::size_t length = std::size_t{next()} * (next() + 1);
        const std::uint8_t fill = 0x80 + next() % 0x70;
        for (std::size_t i = 0; i < length; ++i) {
          const std::uint8_t byte = i % 97 == 0 ? 0x80 + next() % 0x70 : fill;
          if (i % 251 == 7) {
            out.insert(out.end(), {IAC, IAC});  // a doubled IAC inside
          } else if (i % 509 == 11) {
            out.insert(out.end(), {IAC, byte});  // IAC before a byte that is no command
          } else {
            out.push_back(byte);
          }
        }
        switch (next() % 3) {
          case 0:
            out.insert(out.end(), {IAC, SE});
            break;
          case 1:
            out.insert(out.end(), {IAC, WILL, 3});  // cut short by a command
            break;
          default:
            break;  // never ended: what follows is still inside it
        }
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t piece = 1 + data[0] % 16;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const Result cut = run(input, piece);
  const Result whole = run(input, std::max<std::size_t>(input.size(), 1));
  if (cut.data != whole.data || !(cut.held == whole.held)) {
    __builtin_trap();
  }
  const auto stream = telnetStream(input);
  const Result telnet = run(stream, piece * 61);
  if (std::ranges::any_of(telnet.data,
                          [](char c) { return marked(static_cast<std::uint8_t>(c)); })) {
    __builtin_trap();
  }
  return 0;
}
