// Bytes from a network client into the RFC 2217 server. Whatever arrives, cut anywhere: the data
// that reaches the port and the settings it ends with are those of the same bytes whole, and
// everything the server sends back is well-formed Telnet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tools/kly/rfc2217/ComPortServer.h"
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
  return 0;
}
