#pragma once

#include <cstdint>
#include <span>

#include "KLYBLELibrary/Export.h"
#include "KLYBLELibrary/ModemNotifyItem.h"
#include "KLYBLELibrary/SerialBaudItem.h"
#include "KLYBLELibrary/SerialModemItem.h"

namespace kly {

// Readers of the bridge's status packets. A packet whose checksum is wrong, or that is too
// short for the fields a reader needs, gives the all-zero record; no byte outside the packet
// is read. Type and length bytes are not examined.
class KLYBLELIBRARY_EXPORT ParseUtils {
 public:
  using Bytes = std::span<const std::uint8_t>;

  // Serial parameters at the offsets of the 0x06 command (0x86 reply).
  static SerialBaudItem paramsSerialBaud(Bytes packet);
  // Flow control and modem lines at the offsets of the 0x07 command (0x87 reply).
  static SerialModemItem paramsSerialModem(Bytes packet);
  // Send-buffer flags and modem lines of a 0x88 status packet.
  static ModemNotifyItem paramsUptModem(Bytes packet);
};

}  // namespace kly
