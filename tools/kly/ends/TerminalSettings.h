#pragma once

#include "tools/kly/ends/SlaveTermios.h"
#include "tools/kly/uart/SerialSettings.h"

namespace kly::tool {

// What a program has set on a terminal, as the chip's frames carry it.
struct TerminalSettings {
  SerialParameters serial;
  bool hardwareFlow = false;  // RTS/CTS

  friend bool operator==(const TerminalSettings&, const TerminalSettings&) = default;
};

// The output speed (0 for B0, the request to hang up), CSIZE as 5 to 8 data bits, CSTOPB as 2
// stop bits, PARENB with PARODD and CMSPAR as the parity code, CRTSCTS as hardware flow control.
TerminalSettings terminalSettingsOf(const SlaveTermios& termios);

}  // namespace kly::tool
