#pragma once

#include <cstdint>

#include "KLYBLELibrary/Export.h"
#include "platform/foundation/ByteData.h"

namespace kly {

// Builders of the control frames sent to the bridge on its status and control channel.
// Frame: type, 0x00, count of the bytes after this one, 0x00, payload, checksum of the bytes
// from offset 3 on. Arguments wider than their field are cut to its low bits.
class KLYBLELIBRARY_EXPORT CmdUtils {
 public:
  // Not used by the library; kept for apps that tag their commands.
  std::int64_t cmdCode = 0;

  // 0x06: baud rate (32 bits, little-endian), data bits, stop bits, parity.
  static platform::ByteData cmdSetSerialBaud(std::int64_t baudRate, std::int64_t dataBit,
                                             std::int64_t stopBit, std::int64_t parity);
  // 0x07: flow control (on only for the value 1), DTR, RTS.
  static platform::ByteData cmdSetSerialModem(std::uint8_t flow, std::int64_t dtr,
                                              std::int64_t rts);
};

}  // namespace kly
