#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/ByteData.h"
#include "tools/kly/rfc2217/ComPortOption.h"
#include "tools/kly/rfc2217/TelnetOptions.h"
#include "tools/kly/rfc2217/TelnetParser.h"
#include "tools/kly/uart/SerialSettings.h"

namespace kly::tool {

// The server end of one client connection: Telnet with the COM-PORT-OPTION (RFC 2217) in front
// of a serial port.
//
// The connection's first byte decides what it is. A client that opens with IAC speaks Telnet:
// the server offers BINARY and SUPPRESS-GO-AHEAD both ways, agrees to COM-PORT-OPTION, refuses
// every other option, and doubles IAC in the data it sends. Any other client gets a plain byte
// stream both ways.
//
// Settings commands (SET-BAUDRATE, -DATASIZE, -PARITY, -STOPSIZE, -CONTROL) that arrive together
// become one request to the port; each is answered with the value the port holds once it has
// answered, which is the RFC's way to refuse a value (the reply carries the current setting).
// A value of 0 asks for the current setting; values outside SerialLimits are refused.
// NOTIFY-MODEMSTATE follows the port's modem lines under the client's SET-MODEMSTATE-MASK
// (initially 255).
class ComPortServer final : private TelnetParser::Handler {
 public:
  class Port {
   public:
    virtual ~Port() = default;
    // Data from the client for the port.
    virtual void write(std::span<const std::uint8_t> data) = 0;
    // Asks the port to take `wanted`; the port answers with settingsApplied(), at once or later.
    virtual void apply(const PortControl& wanted) = 0;
    // PURGE-DATA: drop the data waiting to go to the client (receive) or to the port (transmit).
    virtual void purge(bool receive, bool transmit) = 0;
    // FLOWCONTROL-SUSPEND and -RESUME: the client wants no data for now, or again.
    virtual void suspendOutput(bool suspended) = 0;
    // One line about the client's protocol: refused values, malformed sequences.
    virtual void log(const std::string& line) = 0;
  };

  ComPortServer(Port& port, const PortControl& current, std::string signature);

  // Bytes from the client.
  void receive(std::span<const std::uint8_t> bytes);
  // Data from the port for the client.
  void send(std::span<const std::uint8_t> data);
  // The port's answer to apply(): what it holds now (unchanged where it refused or failed).
  void settingsApplied(const PortControl& now);
  // The port's modem input lines (the bits of rfc2217::modem::lines).
  void modemLines(std::uint8_t lines);

  // The bytes due to the client; taking them empties the buffer.
  platform::ByteData takeOutput();
  bool hasOutput() const { return !output_.empty(); }
  bool speaksTelnet() const { return mode_ == Mode::telnet; }
  // Whether a request to the port waits for its answer.
  bool applying() const { return applying_; }

 private:
  enum class Mode { undecided, plain, telnet };

  // Changes asked for since the last request to the port.
  struct Change {
    std::optional<std::uint32_t> baudRate;
    std::optional<std::uint8_t> dataBits;
    std::optional<Parity> parity;
    std::optional<std::uint8_t> stopBits;
    std::optional<bool> hardwareFlow, dtr, rts;

    bool empty() const;
    PortControl on(PortControl control) const;
  };
  // A command answered once the port has answered the request it belongs to.
  struct Answer {
    rfc2217::Command command;
    std::uint8_t control;  // the SET-CONTROL value it answers
  };

  // TelnetParser::Handler
  void onData(std::span<const std::uint8_t> data) override;
  void onNegotiation(telnet::Verb verb, std::uint8_t option) override;
  void onSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override;
  void onCommand(std::uint8_t command) override;
  void onMalformed(const std::string& what) override;

  bool comPortAgreed() const;
  void takeCommand(rfc2217::Command command, std::span<const std::uint8_t> value);
  void takeSetting(rfc2217::Command command, std::span<const std::uint8_t> value);
  void takeControl(std::uint8_t value);
  // Sends the pending change to the port, or answers at once when there is none.
  void flush();
  void answer(const Answer& answer);
  void reply(rfc2217::Command command, std::span<const std::uint8_t> value);
  void reply(rfc2217::Command command, std::uint8_t value);
  void notifyModemState(std::uint8_t state, bool always);

  Port& port_;
  std::string signature_;
  Mode mode_ = Mode::undecided;
  TelnetParser parser_;
  TelnetOptions options_;
  platform::ByteData output_;
  PortControl current_;
  Change change_;
  std::vector<Answer> due_;       // answers for `change_`
  std::vector<Answer> inFlight_;  // answers for the request the port is applying
  bool applying_ = false;
  std::uint8_t modemStateMask_ = 255;
  std::uint8_t lineStateMask_ = 0;
  std::optional<std::uint8_t> modemLines_;
};

}  // namespace kly::tool
