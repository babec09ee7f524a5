#pragma once

#include <string>

#include "KLYBLELibrary/ModemNotifyItem.h"
#include "tools/kly/uart/SerialSettings.h"

namespace kly::tool {

// What happens on a link besides the bytes, for a command to show or pass on. Called on the
// main loop; every operation is optional.
class StreamEvents {
 public:
  virtual ~StreamEvents() = default;
  // The chip confirmed these serial parameters (a 0x86 reply).
  virtual void serialConfirmed(const SerialParameters& /*parameters*/) {}
  // The chip confirmed these modem lines (a 0x87 reply), the manager's own command included.
  virtual void modemLinesConfirmed(const ModemLines& /*lines*/) {}
  // A 0x88 status packet: the chip's send buffer and its modem input lines.
  virtual void modemStatus(const ModemNotifyItem& /*status*/) {}
  // The link was lost; the command then ends with a ToolFailure.
  virtual void linkLost() {}
  // Bytes are waiting to go and nothing has moved for `seconds`, longer than the link needs:
  // `what` says what the stream waits for. Told once, and `moving` again when it does.
  virtual void stalled(const std::string& /*what*/, double /*seconds*/) {}
  virtual void moving() {}
};

}  // namespace kly::tool
