/*
 * Turns a terminal's flag word and output speed into plain serial values, one group of flag bits
 * after another, and keeps no state between calls.
 */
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
    // CMSPAR changes what PARODD picks: with both set the parity is mark, with PARODD alone it is
    // odd.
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

}  // namespace kly::tool
