/*
 * Builds the serial control frames. Each builder writes a four-byte header with a fixed count,
 * appends its payload and passes the frame to sealed, which adds the checksum. A change to a
 * payload must change the count too.
 */
#include "KLYBLELibrary/CmdUtils.h"

#include <span>

#include "KLYBLELibrary/ByteUtils.h"

namespace kly {

namespace {

constexpr std::size_t kChecksumStart = 3;

std::uint8_t lowByte(std::int64_t value) {
  return static_cast<std::uint8_t>(value);
}

// Appends the checksum of everything from offset 3 on.
platform::ByteData sealed(platform::ByteData frame) {
  // The span points into the frame's storage, so the sum is taken before push_back can move it.
  const auto covered = std::span<const std::uint8_t>(frame).subspan(kChecksumStart);
  frame.push_back(static_cast<std::uint8_t>(ByteUtils::completeSum(covered)));
  return frame;
}

}  // namespace

platform::ByteData CmdUtils::cmdSetSerialBaud(std::int64_t baudRate, std::int64_t dataBit,
                                              std::int64_t stopBit, std::int64_t parity) {
  // Count 9 is one zero, four baud bytes, three settings and the checksum.
  platform::ByteData frame = {0x06, 0x00, 0x09, 0x00};
  const auto baud = ByteUtils::intToBytesLittle(baudRate);
  frame.insert(frame.end(), baud.begin(), baud.end());
  frame.push_back(lowByte(dataBit));
  frame.push_back(lowByte(stopBit));
  frame.push_back(lowByte(parity));
  return sealed(std::move(frame));
}

platform::ByteData CmdUtils::cmdSetSerialModem(std::uint8_t flow, std::int64_t dtr,
                                               std::int64_t rts) {
  platform::ByteData frame = {0x07, 0x00, 0x05, 0x00};
  frame.push_back(flow == 1 ? 0x01 : 0x00);
  frame.push_back(lowByte(dtr));
  frame.push_back(lowByte(rts));
  return sealed(std::move(frame));
}

}  // namespace kly
