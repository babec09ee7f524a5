/*
 * Serves one network client of a serial port, either as a plain byte pipe or as the server side of
 * RFC 2217. The first byte received fixes the mode: IAC means Telnet, anything else plain. In
 * Telnet mode the parser calls the on... methods, which pass data to the port and gather setting
 * changes and owed answers until flush() applies them as one change. Those answers wait for
 * settingsApplied(), while commands arriving meanwhile collect for the next round. Bytes for the
 * client build up in output_ until takeOutput() removes them.
 */
#include "tools/kly/rfc2217/ComPortServer.h"

#include <cstdio>
#include <utility>

namespace kly::tool {

namespace {

using namespace rfc2217;

// The backslash is escaped too, so an escape in the log can't be confused with text the client
// sent: bytes 41 5C 0A become A\x5C\x0A.
std::string describe(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

std::string nameOf(Command command) {
  switch (command) {
    case Command::setBaudRate:
      return "SET-BAUDRATE";
    case Command::setDataSize:
      return "SET-DATASIZE";
    case Command::setParity:
      return "SET-PARITY";
    case Command::setStopSize:
      return "SET-STOPSIZE";
    case Command::setControl:
      return "SET-CONTROL";
    case Command::setLineStateMask:
      return "SET-LINESTATE-MASK";
    case Command::setModemStateMask:
      return "SET-MODEMSTATE-MASK";
    case Command::purgeData:
      return "PURGE-DATA";
    default:
      return "command " + std::to_string(static_cast<int>(command));
  }
}

// Gives nothing for a code outside 1 to 5, which takeSetting() turns into a refusal.
std::optional<Parity> parityOf(std::uint8_t code) {
  switch (code) {
    case parityNone:
      return Parity::none;
    case parityOdd:
      return Parity::odd;
    case parityEven:
      return Parity::even;
    case parityMark:
      return Parity::mark;
    case paritySpace:
      return Parity::space;
    default:
      return std::nullopt;
  }
}

// Takes the raw byte the settings hold, so a value outside the enum can occur; it matches no case
// and falls out of the switch.
std::uint8_t codeOf(std::uint8_t parity) {
  switch (static_cast<Parity>(parity)) {
    case Parity::none:
      return parityNone;
    case Parity::odd:
      return parityOdd;
    case Parity::even:
      return parityEven;
    case Parity::mark:
      return parityMark;
    case Parity::space:
      return paritySpace;
  }
  return requestCurrent;  // a code the chip holds that the protocol has no value for
}

// Groups the codes by the state that answers them, questions and set commands alike. The codes 17
// to 19 are split between the directions, with 18 inbound, so a plain range would not do.
bool isOutboundFlow(std::uint8_t value) {
  using namespace control;
  return value == requestFlow || value == noFlow || value == xonXoffFlow || value == hardwareFlow ||
         value == dcdFlow || value == dsrFlow;
}

bool isInboundFlow(std::uint8_t value) {
  using namespace control;
  return (value >= requestInboundFlow && value <= inboundHardwareFlow) || value == dtrFlow;
}

// Needs at least four bytes, which takeSetting() checks first. 00 01 C2 00 gives 115200.
std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// The change bits of NOTIFY-MODEMSTATE between two readings of the lines.
std::uint8_t changes(std::uint8_t before, std::uint8_t now) {
  // Lines going from 0x10 to 0x30 differ in 0x20, which gives the change bit 0x02.
  const std::uint8_t changed = before ^ now;
  std::uint8_t bits = 0;
  if (changed & modem::clearToSend) {
    bits |= modem::clearToSendChanged;
  }
  if (changed & modem::dataSetReady) {
    bits |= modem::dataSetReadyChanged;
  }
  // Only the end of a ring counts: 0x40 to 0x00 sets the bit, 0x00 to 0x40 does not.
  if ((before & modem::ringIndicator) && !(now & modem::ringIndicator)) {
    bits |= modem::ringEnded;
  }
  if (changed & modem::carrierDetect) {
    bits |= modem::carrierDetectChanged;
  }
  return bits;
}

}  // namespace

bool ComPortServer::Change::empty() const {
  return !baudRate && !dataBits && !parity && !stopBits && !hardwareFlow && !dtr && !rts;
}

// Works on a copy: fields the client set replace those of `control`, the others stay, and the
// caller's settings are untouched.
PortControl ComPortServer::Change::on(PortControl control) const {
  SerialParameters& serial = control.serial;
  serial.baudRate = baudRate.value_or(serial.baudRate);
  serial.dataBits = dataBits.value_or(serial.dataBits);
  if (parity) {
    serial.parity = static_cast<std::uint8_t>(*parity);
  }
  serial.stopBits = stopBits.value_or(serial.stopBits);
  control.modem.flow = hardwareFlow.value_or(control.modem.flow);
  control.modem.dtr = dtr.value_or(control.modem.dtr);
  control.modem.rts = rts.value_or(control.modem.rts);
  return control;
}

// `current` is what questions are answered from until the first settingsApplied().
ComPortServer::ComPortServer(Port& port, const PortControl& current, std::string signature)
    : port_(port),
      signature_(std::move(signature)),
      options_({telnet::binaryOption, telnet::suppressGoAheadOption, telnet::comPortOption},
               {telnet::binaryOption, telnet::suppressGoAheadOption, telnet::comPortOption}),
      current_(current) {}

void ComPortServer::receive(std::span<const std::uint8_t> bytes) {
  // An empty read must not settle the mode, and front() needs at least one byte.
  if (bytes.empty()) {
    return;
  }
  if (mode_ == Mode::undecided) {
    mode_ = bytes.front() == telnet::IAC ? Mode::telnet : Mode::plain;
    if (mode_ == Mode::telnet) {
      // Negotiation starts only once the client has shown that it speaks Telnet, so a plain client
      // gets no Telnet bytes. COM-PORT-OPTION is not requested here.
      options_.requestOurs(telnet::binaryOption, output_);
      options_.requestTheirs(telnet::binaryOption, output_);
      options_.requestOurs(telnet::suppressGoAheadOption, output_);
      options_.requestTheirs(telnet::suppressGoAheadOption, output_);
    }
  }
  if (mode_ == Mode::plain) {
    port_.write(bytes);
    return;
  }
  parser_.feed(bytes, *this);
  // Runs after the whole chunk is parsed, so baud rate, data size and parity arriving together
  // reach the port as one apply().
  flush();
}

// Until the mode is decided, data goes out as it is. In Telnet mode a data byte 0xFF has to be
// escaped, or the client would read it as IAC.
void ComPortServer::send(std::span<const std::uint8_t> data) {
  if (mode_ == Mode::telnet) {
    telnet::appendEscaped(output_, data);
  } else {
    output_.insert(output_.end(), data.begin(), data.end());
  }
}

platform::ByteData ComPortServer::takeOutput() {
  return std::exchange(output_, {});
}

// Ends a round begun by flush(). `now` is what the port really holds, and the answers are built
// from it, so a client whose change did not take is told the old value. Both fields are set before
// the answers and the last flush(), which would return at once if applying_ were still set; that
// flush() starts the round for commands that came in meanwhile.
void ComPortServer::settingsApplied(const PortControl& now) {
  current_ = now;
  applying_ = false;
  for (const auto& due : std::exchange(inFlight_, {})) {
    answer(due);
  }
  flush();
}

void ComPortServer::modemLines(std::uint8_t lines) {
  lines &= modem::lines;
  const auto before = std::exchange(modemLines_, lines);
  // An absent earlier reading equals no value, so even a first reading of 0 gets past this test.
  // The reading is already stored when the option is not agreed, and onNegotiation() sends it
  // later.
  if (before == lines || !comPortAgreed()) {
    return;
  }
  // The first reading has no earlier one to differ from: it is sent whole.
  notifyModemState(lines | (before ? changes(*before, lines) : 0), !before);
}

void ComPortServer::onData(std::span<const std::uint8_t> data) {
  port_.write(data);
}

void ComPortServer::onNegotiation(telnet::Verb verb, std::uint8_t option) {
  // Taken before the option state changes, so the lines are sent on the step to agreement and not
  // again when the client repeats itself.
  const bool agreed = comPortAgreed();
  options_.receive(verb, option, output_);
  // A client that has just agreed learns the lines as they are.
  if (!agreed && comPortAgreed() && modemLines_) {
    notifyModemState(*modemLines_, true);
  }
}

// The first payload byte is the command and the rest its value, which may be empty.
void ComPortServer::onSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) {
  if (option != telnet::comPortOption) {
    port_.log("sub-negotiation of Telnet option " + std::to_string(option) + " ignored");
    return;
  }
  if (!comPortAgreed()) {
    port_.log("COM-PORT-OPTION command before the option was agreed: ignored");
    return;
  }
  if (payload.empty()) {
    port_.log("COM-PORT-OPTION sub-negotiation without a command: ignored");
    return;
  }
  takeCommand(static_cast<Command>(payload.front()), payload.subspan(1));
}

void ComPortServer::onCommand(std::uint8_t /*command*/) {
  // NOP, GA, BRK, AYT ... carry nothing for a serial port.
}

void ComPortServer::onMalformed(const std::string& what) {
  port_.log(what);
}

// One direction is enough, since the option may be enabled on either side of the connection.
bool ComPortServer::comPortAgreed() const {
  return options_.theirs(telnet::comPortOption) || options_.ours(telnet::comPortOption);
}

// Settings and SET-CONTROL are queued in due_ and answered through flush(). Signature, state, mask
// and purge replies are written at once, so they can precede answers still waiting for the port.
// Suspend and resume get no reply.
void ComPortServer::takeCommand(Command command, std::span<const std::uint8_t> value) {
  switch (command) {
    case Command::signature:
      // An empty signature asks for ours; one with text is the client telling its own.
      if (value.empty()) {
        const std::span text(reinterpret_cast<const std::uint8_t*>(signature_.data()),
                             signature_.size());
        reply(Command::signature, text);
      } else {
        port_.log("client signature: " + describe(value));
      }
      return;
    case Command::setBaudRate:
    case Command::setDataSize:
    case Command::setParity:
    case Command::setStopSize:
      takeSetting(command, value);
      return;
    case Command::setControl:
      if (value.size() != 1) {
        port_.log("SET-CONTROL with " + std::to_string(value.size()) +
                  " value bytes: answered with the current flow control");
        due_.push_back({Command::setControl, control::requestFlow});
        return;
      }
      takeControl(value.front());
      return;
    case Command::notifyLineState:
      reply(Command::notifyLineState, std::uint8_t{0});  // no line errors are known here
      return;
    case Command::notifyModemState:
      // Before the first reading there is nothing to tell, so the request gets no reply.
      if (modemLines_) {
        notifyModemState(*modemLines_, true);
      }
      return;
    case Command::flowControlSuspend:
    case Command::flowControlResume:
      port_.suspendOutput(command == Command::flowControlSuspend);
      return;
    case Command::setLineStateMask:
    case Command::setModemStateMask:
    case Command::purgeData:
      break;
    default:
      port_.log("unknown COM-PORT-OPTION command " + std::to_string(static_cast<int>(command)) +
                ": ignored");
      return;
  }
  // For PURGE-DATA this refers to the modem mask, but each path of that command leaves it unread
  // and unwritten.
  std::uint8_t& mask = command == Command::setLineStateMask ? lineStateMask_ : modemStateMask_;
  if (value.size() != 1) {
    if (command == Command::purgeData) {
      port_.log("PURGE-DATA with " + std::to_string(value.size()) + " value bytes: ignored");
      return;
    }
    // Refused: the answer carries the mask held.
    port_.log(nameOf(command) + " with " + std::to_string(value.size()) +
              " value bytes: answered with the mask held");
    reply(command, mask);
    return;
  }
  const std::uint8_t byte = value.front();
  if (command != Command::purgeData) {
    // Line states are never sent unasked, so their mask changes nothing; it is kept and told.
    mask = byte;
  } else if (byte == purgeReceive || byte == purgeTransmit || byte == purgeBoth) {
    // The first flag is for receive, the second for transmit: 1 gives true and false, 2 gives
    // false and true, 3 gives both.
    port_.purge(byte != purgeTransmit, byte != purgeReceive);
  } else {
    // Answered all the same: a client waits for the answer to go on.
    port_.log("PURGE-DATA " + std::to_string(byte) + " is no purge: nothing purged");
  }
  reply(command, byte);
}

void ComPortServer::takeSetting(Command command, std::span<const std::uint8_t> value) {
  const std::size_t size = command == Command::setBaudRate ? 4 : 1;
  // Queued before any check, so a question, a refused value and a wrong length are all answered
  // with the setting in force. If one chunk holds 9600 and then 115200, the later value wins and
  // both answers show the same result.
  due_.push_back({command, 0});
  if (value.size() != size) {
    port_.log(nameOf(command) + " with " + std::to_string(value.size()) +
              " value bytes: answered with the current setting");
    return;
  }
  const std::uint32_t number = size == 4 ? bigEndian32(value) : value.front();
  // Cuts a baud rate to its low byte, so that case must use `number`; the other settings are one
  // byte long and lose nothing.
  const auto byte = static_cast<std::uint8_t>(number);
  if (number == requestCurrent) {
    return;  // a question
  }
  bool refused = false;
  switch (command) {
    case Command::setBaudRate:
      refused = number < SerialLimits::minBaud || number > SerialLimits::maxBaud;
      if (!refused) {
        change_.baudRate = number;
      }
      break;
    case Command::setDataSize:
      refused = byte < SerialLimits::minDataBits || byte > SerialLimits::maxDataBits;
      if (!refused) {
        change_.dataBits = byte;
      }
      break;
    case Command::setParity:
      if (const auto parity = parityOf(byte)) {
        change_.parity = parity;
      } else {
        refused = true;
      }
      break;
    default:  // SET-STOPSIZE: the chip has no 1.5 stop bits
      refused = byte != stopSizeOne && byte != stopSizeTwo;
      if (!refused) {
        // The codes 1 and 2 equal the number of stop bits, so they are stored unconverted, and
        // answer() sends them back the same way.
        change_.stopBits = byte;
      }
      break;
  }
  if (refused) {
    port_.log(nameOf(command) + " " + std::to_string(number) +
              " refused: not a value the port takes; answered with the current setting");
  }
}

// Records the wanted change, if any, and queues the code itself, from which answer() later tells
// which state to report. Refused codes are queued as well: breakOn is answered with breakOff.
void ComPortServer::takeControl(std::uint8_t value) {
  using namespace control;
  const auto refuse = [&] {
    port_.log("SET-CONTROL " + std::to_string(value) +
              " refused: the port cannot; answered with the current setting");
  };
  switch (value) {
    case noFlow:
    case inboundNoFlow:
      // The port has one flow flag for both directions, so an inbound code changes the outbound
      // setting too.
      change_.hardwareFlow = false;
      break;
    case hardwareFlow:
    case inboundHardwareFlow:
      change_.hardwareFlow = true;
      break;
    case dtrOn:
    case dtrOff:
      change_.dtr = value == dtrOn;
      break;
    case rtsOn:
    case rtsOff:
      change_.rts = value == rtsOn;
      break;
    // Questions change nothing, and neither does breakOff, as no break is ever on.
    case requestFlow:
    case requestInboundFlow:
    case requestBreak:
    case breakOff:
    case requestDtr:
    case requestRts:
      break;
    case xonXoffFlow:
    case inboundXonXoffFlow:
    case dcdFlow:
    case dtrFlow:
    case dsrFlow:
    case breakOn:
      refuse();
      break;
    default:
      port_.log("SET-CONTROL " + std::to_string(value) +
                " is unknown: refused, answered with the current flow control");
      // Queued as a flow question because answer() would take an unknown code, such as 20, for a
      // break command.
      due_.push_back({Command::setControl, requestFlow});
      return;
  }
  due_.push_back({Command::setControl, value});
}

// Starts a round unless one is under way; until that one ends, new commands stay in due_ and
// change_.
void ComPortServer::flush() {
  if (applying_ || due_.empty()) {
    return;
  }
  const PortControl wanted = change_.on(current_);
  change_ = {};
  // Questions alone, or values already in force, need no work from the port and are answered now.
  if (wanted == current_) {
    for (const auto& due : std::exchange(due_, {})) {
      answer(due);
    }
    return;
  }
  // The answers are moved and applying_ is set before apply(), because settingsApplied() may run
  // inside that call and relies on both.
  inFlight_ = std::exchange(due_, {});
  applying_ = true;
  port_.apply(wanted);  // may answer at once, through settingsApplied()
}

// Reports what current_ holds, not what was asked for: a dtrOn that did not take effect is
// answered with dtrOff.
void ComPortServer::answer(const Answer& due) {
  using namespace control;
  const SerialParameters& serial = current_.serial;
  const ModemLines& modem = current_.modem;
  switch (due.command) {
    case Command::setBaudRate: {
      const std::uint32_t baud = serial.baudRate;
      const std::uint8_t bytes[] = {
          static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
          static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
      reply(due.command, bytes);
      return;
    }
    case Command::setDataSize:
      reply(due.command, serial.dataBits);
      return;
    case Command::setParity:
      reply(due.command, codeOf(serial.parity));
      return;
    case Command::setStopSize:
      reply(due.command, serial.stopBits);
      return;
    default:
      break;
  }
  std::uint8_t value = breakOff;  // the port never holds a break
  if (isOutboundFlow(due.control)) {
    value = modem.flow ? hardwareFlow : noFlow;
  } else if (isInboundFlow(due.control)) {
    // The remaining tests rely on the numbering: 7 to 9 concern DTR and 10 to 12 RTS. The break
    // codes 4 to 6 match no test and keep the initial value.
    value = modem.flow ? inboundHardwareFlow : inboundNoFlow;
  } else if (due.control >= requestDtr && due.control <= dtrOff) {
    value = modem.dtr ? dtrOn : dtrOff;
  } else if (due.control >= requestRts && due.control <= rtsOff) {
    value = modem.rts ? rtsOn : rtsOff;
  }
  reply(Command::setControl, value);
}

void ComPortServer::reply(Command command, std::span<const std::uint8_t> value) {
  platform::ByteData payload;
  payload.reserve(value.size() + 1);
  // The server's code is the client's plus 100, so SET-BAUDRATE, 1, is answered as 101.
  payload.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(command) + serverOffset));
  payload.insert(payload.end(), value.begin(), value.end());
  telnet::appendSubnegotiation(output_, telnet::comPortOption, payload);
}

void ComPortServer::reply(Command command, std::uint8_t value) {
  const std::uint8_t bytes[] = {value};
  reply(command, bytes);
}

// `always` is for a state the client asked for or has not had yet, which goes out even when the
// mask leaves 0. Otherwise a state the mask empties is dropped: 0x32 under mask 0x01 sends
// nothing.
void ComPortServer::notifyModemState(std::uint8_t state, bool always) {
  const std::uint8_t masked = state & modemStateMask_;
  if (masked != 0 || always) {
    reply(Command::notifyModemState, masked);
  }
}

}  // namespace kly::tool
