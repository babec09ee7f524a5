#pragma once

#include "tools/kly/serial/LineSettings.h"
#include "tools/kly/serial/SlaveTermios.h"

namespace kly::tool {

// The line settings a program has made on a terminal: its output speed (0 for B0, the request
// to hang up), CSIZE as 5 to 8 data bits, CSTOPB as 2 stop bits, PARENB with PARODD and CMSPAR
// as the parity, CRTSCTS as hardware flow control.
LineSettings lineSettingsOf(const SlaveTermios& termios);

}  // namespace kly::tool
