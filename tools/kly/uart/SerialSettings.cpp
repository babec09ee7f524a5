/*
 * Carries the serial port's settings between command-line options, plain structs, control frames
 * and readable output. Options are checked while they are parsed, laid over the defaults by
 * PortOptions, then encoded by frameFor(). A reply is decoded into the same structs, so sent and
 * confirmed settings can be compared with ==. The ranges are enforced only on the options; the
 * encoders take the values as they are.
 */
#include "tools/kly/uart/SerialSettings.h"

#include <CLI/CLI.hpp>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/CmdUtils.h"
#include "KLYBLELibrary/ParseUtils.h"
#include "tools/options/Validators.h"

namespace kly::tool {

namespace {

// Indexed by parity code: the order must follow Parity, and the entries must reach up to
// SerialLimits::maxParity, which describe() uses as its bound.
constexpr const char* kParityNames[] = {"no", "odd", "even", "mark", "space"};

std::string onOff(bool on) {
  return on ? "on" : "off";
}

}  // namespace

platform::ByteData frameFor(const SerialParameters& parameters) {
  return CmdUtils::cmdSetSerialBaud(parameters.baudRate, parameters.dataBits, parameters.stopBits,
                                    parameters.parity);
}

platform::ByteData frameFor(const ModemLines& lines) {
  return CmdUtils::cmdSetSerialModem(lines.flow ? 1 : 0, lines.dtr ? 1 : 0, lines.rts ? 1 : 0);
}

// The length is tested first, so a short packet gives no value and reaches neither the checksum
// nor the parser. The packet's type is not looked at here; the caller chooses between this and
// modemReply().
std::optional<SerialParameters> serialReply(const platform::ByteData& reply) {
  if (reply.size() < 12 || !ByteUtils::checkPacketSum(reply)) {
    return std::nullopt;
  }
  const auto item = ParseUtils::paramsSerialBaud(reply);
  // The values are not held to SerialLimits, so a parity without a name can come through;
  // describe() allows for that.
  return SerialParameters{
      static_cast<std::uint32_t>(item.baudRate), static_cast<std::uint8_t>(item.dataBit),
      static_cast<std::uint8_t>(item.stopBit), static_cast<std::uint8_t>(item.parity)};
}

std::optional<ModemLines> modemReply(const platform::ByteData& reply) {
  // The same guard as in serialReply(), with the smaller length asked of this reply.
  if (reply.size() < 8 || !ByteUtils::checkPacketSum(reply)) {
    return std::nullopt;
  }
  const auto item = ParseUtils::paramsSerialModem(reply);
  // Only the value 1 counts as on; any other value reads as off.
  return ModemLines{item.flow == 1, item.dtr == 1, item.rts == 1};
}

std::string describe(const SerialParameters& parameters) {
  // The bound keeps the index inside the table when the code came from a reply: 2 gives "even
  // parity", 7 gives "parity code 7".
  const std::string parity = parameters.parity <= SerialLimits::maxParity
                                 ? std::string(kParityNames[parameters.parity]) + " parity"
                                 : "parity code " + std::to_string(parameters.parity);
  return std::to_string(parameters.baudRate) + " baud, " + std::to_string(parameters.dataBits) +
         " data bits, " + std::to_string(parameters.stopBits) + " stop bit" +
         (parameters.stopBits == 1 ? "" : "s") + ", " + parity;
}

std::string describe(const ModemLines& lines) {
  return "flow control " + onOff(lines.flow) + ", DTR " + onOff(lines.dtr) + ", RTS " +
         onOff(lines.rts);
}

nlohmann::ordered_json toJson(const SerialParameters& parameters) {
  return {{"baudRate", parameters.baudRate},
          {"dataBits", parameters.dataBits},
          {"stopBits", parameters.stopBits},
          {"parity", parameters.parity}};
}

nlohmann::ordered_json toJson(const ModemLines& lines) {
  return {{"flow", lines.flow}, {"dtr", lines.dtr}, {"rts", lines.rts}};
}

unsigned bitsPerByte(const SerialParameters& parameters) {
  // With 8 data bits, no parity and 1 stop bit this is 1 + 8 + 1 + 0 = 10, so 115200 baud carries
  // at most 11520 bytes per second. Mark and space parity cost a bit as well, since any code but 0
  // does.
  return 1u + parameters.dataBits + parameters.stopBits + (parameters.parity != 0 ? 1u : 0u);
}

// A default-constructed struct supplies whatever was not given, so the defaults are kept in one
// place. The narrowing casts lose nothing as long as the values passed the checks in
// addPortOptions().
SerialParameters PortOptions::serial() const {
  SerialParameters parameters;
  parameters.baudRate = static_cast<std::uint32_t>(baud.value_or(parameters.baudRate));
  parameters.dataBits = static_cast<std::uint8_t>(dataBits.value_or(parameters.dataBits));
  parameters.stopBits = static_cast<std::uint8_t>(stopBits.value_or(parameters.stopBits));
  parameters.parity = static_cast<std::uint8_t>(parity.value_or(parameters.parity));
  return parameters;
}

ModemLines PortOptions::modem() const {
  ModemLines lines;
  // The default becomes 0 or 1 first, so given and missing options go through the same comparison:
  // `--flow 0` gives false, no option keeps true.
  lines.flow = flow.value_or(lines.flow ? 1 : 0) == 1;
  lines.dtr = dtr.value_or(lines.dtr ? 1 : 0) == 1;
  lines.rts = rts.value_or(lines.rts ? 1 : 0) == 1;
  return lines;
}

// The options write into `options` during parsing, so it must outlive the parse. One that is not
// given stays empty, which is how serialGiven() and modemGiven() can tell.
void addPortOptions(CLI::App& command, PortOptions& options, bool modemLines) {
  using L = SerialLimits;
  const std::string serial = "Serial port (0x06 frame, answered by 0x86)";
  command.add_option("--baud", options.baud, "UART baud rate (the chip's default: 115200)")
      ->check(numberIn(L::minBaud, L::maxBaud, "baud", true))
      ->group(serial);
  command.add_option("--data-bits", options.dataBits, "Data bits (default 8)")
      ->check(numberIn(L::minDataBits, L::maxDataBits, "", true))
      ->group(serial);
  command.add_option("--stop-bits", options.stopBits, "Stop bits (default 1)")
      ->check(numberIn(L::minStopBits, L::maxStopBits, "", true))
      ->group(serial);
  command
      .add_option("--parity", options.parity,
                  "Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space (default 0)")
      ->check(numberIn(0, L::maxParity, "", true))
      ->group(serial);
  // Without the modem options their fields stay empty, so modemGiven() is false and modem()
  // returns the defaults.
  if (!modemLines) {
    return;
  }
  const std::string modem = "Modem lines (0x07 frame, answered by 0x87)";
  const auto bit = numberIn(0, 1, "", true);
  command.add_option("--flow", options.flow, "RTS/CTS flow control 0|1 (default 1)")
      ->check(bit)
      ->group(modem);
  command.add_option("--dtr", options.dtr, "DTR 0|1 (default 1)")->check(bit)->group(modem);
  command.add_option("--rts", options.rts, "RTS 0|1 (default 1)")->check(bit)->group(modem);
}

}  // namespace kly::tool
