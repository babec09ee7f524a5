#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/foundation/ByteData.h"

namespace CLI {
class App;
}

namespace kly::tool {

// The bridge chip's serial port as the control frames carry it: the 0x06 frame (answered by
// 0x86) sets the UART's speed and framing, the 0x07 frame (answered by 0x87) its flow control
// and its DTR and RTS lines.

// Parity codes of the 0x06 frame.
enum class Parity : std::uint8_t { none = 0, odd = 1, even = 2, mark = 3, space = 4 };

struct SerialParameters {
  std::uint32_t baudRate = 115200;
  std::uint8_t dataBits = 8;
  std::uint8_t stopBits = 1;
  std::uint8_t parity = 0;  // a Parity code
  friend bool operator==(const SerialParameters&, const SerialParameters&) = default;
};

struct ModemLines {
  bool flow = true;  // RTS/CTS flow control
  bool dtr = true;
  bool rts = true;
  friend bool operator==(const ModemLines&, const ModemLines&) = default;
};

// What the chip's serial port holds: the 0x06 frame's parameters and the 0x07 frame's lines.
struct PortControl {
  SerialParameters serial;
  ModemLines modem;

  friend bool operator==(const PortControl&, const PortControl&) = default;
};

// The values kly sends, for every command alike: what a UART can be set to and the frames hold.
struct SerialLimits {
  static constexpr std::uint32_t minBaud = 1200;
  static constexpr std::uint32_t maxBaud = 4'000'000;
  static constexpr std::uint8_t minDataBits = 5;
  static constexpr std::uint8_t maxDataBits = 8;
  static constexpr std::uint8_t minStopBits = 1;
  static constexpr std::uint8_t maxStopBits = 2;
  static constexpr std::uint8_t maxParity = 4;
};

platform::ByteData frameFor(const SerialParameters& parameters);
platform::ByteData frameFor(const ModemLines& lines);
// The settings a 0x86 or 0x87 reply confirms; none when its checksum is wrong.
std::optional<SerialParameters> serialReply(const platform::ByteData& reply);
std::optional<ModemLines> modemReply(const platform::ByteData& reply);

// "9600 baud, 8 data bits, 1 stop bit, even parity"
std::string describe(const SerialParameters& parameters);
// "flow control on, DTR on, RTS off"
std::string describe(const ModemLines& lines);
nlohmann::ordered_json toJson(const SerialParameters& parameters);
nlohmann::ordered_json toJson(const ModemLines& lines);
// Start, data, parity and stop bits of one byte on the UART.
unsigned bitsPerByte(const SerialParameters& parameters);

// The serial-port options of a command, as given; each within SerialLimits.
struct PortOptions {
  // Wider than the fields, so the checks see a value before it could be cut.
  std::optional<std::int64_t> baud;
  std::optional<int> dataBits, stopBits, parity;
  std::optional<int> flow, dtr, rts;

  bool serialGiven() const { return baud || dataBits || stopBits || parity; }
  bool modemGiven() const { return flow || dtr || rts; }
  // Given values over the defaults (115200 8N1, flow control, DTR and RTS on).
  SerialParameters serial() const;
  ModemLines modem() const;
};

// Adds --baud, --data-bits, --stop-bits, --parity and, with `modemLines`, --flow, --dtr, --rts.
void addPortOptions(CLI::App& command, PortOptions& options, bool modemLines);

}  // namespace kly::tool
