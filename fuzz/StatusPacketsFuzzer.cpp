// Status packets as they arrive from a chip: every reader and the checksum over any bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/ParseUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> packet(data, size);
  const bool sumOk = kly::ByteUtils::checkPacketSum(packet);
  const auto baud = kly::ParseUtils::paramsSerialBaud(packet);
  const auto modem = kly::ParseUtils::paramsSerialModem(packet);
  const auto status = kly::ParseUtils::paramsUptModem(packet);
  // A packet that fails its checksum must give all-zero records.
  if (!sumOk && (baud.baudRate != 0 || modem.dtr != 0 || status.uptSendFull != 0)) {
    __builtin_trap();
  }
  // Flags are single bits.
  for (auto bit : {status.uptSendEmpty, status.uptSendFull, status.modemChange, status.modemCts,
                   status.modemDsr, status.modemRi, status.modemDcd}) {
    if (bit != 0 && bit != 1)
      __builtin_trap();
  }
  return 0;
}
