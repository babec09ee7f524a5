/*
 * Translates a terminal's control flags and output speed into LineSettings, with no system calls
 * and no failure result.
 */
#include "tools/kly/serial/TermiosLine.h"

#include <termios.h>

namespace kly::tool {

LineSettings lineSettingsOf(const SlaveTermios& termios) {
  using Parity = LineSettings::Parity;
  const std::uint32_t c = termios.cflag;
  LineSettings line;
  line.baudRate = termios.outputSpeed;
  switch (c & CSIZE) {
    case CS5:
      line.dataBits = 5;
      break;
    case CS6:
      line.dataBits = 6;
      break;
    case CS7:
      line.dataBits = 7;
      break;
    // CSIZE covers two bits with four values, so what remains here is CS8.
    default:
      line.dataBits = 8;
      break;
  }
  line.stopBits = (c & CSTOPB) ? 2 : 1;
  // PARENB is tested first because PARODD and CMSPAR may stay set while parity is off.
  if (!(c & PARENB)) {
    line.parity = Parity::none;
  } else if (c & CMSPAR) {
    line.parity = (c & PARODD) ? Parity::mark : Parity::space;
  } else {
    line.parity = (c & PARODD) ? Parity::odd : Parity::even;
  }
  line.hardwareFlow = (c & CRTSCTS) != 0;
  return line;
}

}  // namespace kly::tool
