#include "tools/kly/ends/TerminalSettings.h"

#include <termios.h>

namespace kly::tool {

TerminalSettings terminalSettingsOf(const SlaveTermios& termios) {
  const std::uint32_t c = termios.cflag;
  TerminalSettings settings;
  SerialParameters& serial = settings.serial;
  serial.baudRate = termios.outputSpeed;
  switch (c & CSIZE) {
    case CS5:
      serial.dataBits = 5;
      break;
    case CS6:
      serial.dataBits = 6;
      break;
    case CS7:
      serial.dataBits = 7;
      break;
    default:
      serial.dataBits = 8;
      break;
  }
  serial.stopBits = (c & CSTOPB) ? 2 : 1;
  Parity parity = Parity::none;
  if (c & PARENB) {
    if (c & CMSPAR) {
      parity = (c & PARODD) ? Parity::mark : Parity::space;
    } else {
      parity = (c & PARODD) ? Parity::odd : Parity::even;
    }
  }
  serial.parity = static_cast<std::uint8_t>(parity);
  settings.hardwareFlow = (c & CRTSCTS) != 0;
  return settings;
}

std::uint32_t controlFlagsFor(const TerminalSettings& settings, std::uint32_t cflag) {
  const SerialParameters& serial = settings.serial;
  cflag &= ~static_cast<std::uint32_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  switch (serial.dataBits) {
    case 5:
      cflag |= CS5;
      break;
    case 6:
      cflag |= CS6;
      break;
    case 7:
      cflag |= CS7;
      break;
    default:
      cflag |= CS8;
      break;
  }
  if (serial.stopBits == 2) {
    cflag |= CSTOPB;
  }
  switch (static_cast<Parity>(serial.parity)) {
    case Parity::odd:
      cflag |= PARENB | PARODD;
      break;
    case Parity::even:
      cflag |= PARENB;
      break;
    case Parity::mark:
      cflag |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::space:
      cflag |= PARENB | CMSPAR;
      break;
    case Parity::none:
      break;
  }
  if (settings.hardwareFlow) {
    cflag |= CRTSCTS;
  }
  return cflag;
}

}  // namespace kly::tool
