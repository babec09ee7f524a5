/*
 * Decodes status packets into plain records. Each reader starts from a zeroed record, returns it
 * unchanged if readable rejects the packet, and otherwise copies fields from fixed offsets
 * starting at 4.
 */
#include "KLYBLELibrary/ParseUtils.h"

#include "KLYBLELibrary/ByteUtils.h"

namespace kly {

namespace {

// True when the checksum is right and every offset below `needed` lies inside the packet.
bool readable(ParseUtils::Bytes packet, std::size_t needed) {
  return ByteUtils::checkPacketSum(packet) && packet.size() >= needed;
}

std::int64_t bit(std::uint8_t byte, std::uint8_t mask) {
  return (byte & mask) != 0 ? 1 : 0;
}

}  // namespace

SerialBaudItem ParseUtils::paramsSerialBaud(Bytes packet) {
  SerialBaudItem item;
  // The size needed is one more than the highest offset read, here packet[10]. Raise it when
  // adding a later field.
  if (!readable(packet, 11))
    return item;
  item.baudRate = ByteUtils::bytesToIntLittle(packet, 4);
  item.dataBit = packet[8];
  item.stopBit = packet[9];
  item.parity = packet[10];
  return item;
}

SerialModemItem ParseUtils::paramsSerialModem(Bytes packet) {
  SerialModemItem item;
  if (!readable(packet, 7))
    return item;
  item.flow = packet[4];
  item.dtr = packet[5];
  item.rts = packet[6];
  return item;
}

ModemNotifyItem ParseUtils::paramsUptModem(Bytes packet) {
  ModemNotifyItem item;
  if (!readable(packet, 6))
    return item;
  const std::uint8_t flags = packet[4];
  const std::uint8_t lines = packet[5];
  // Flags of 0x05 set uptSendEmpty and uptSendFull but not modemChange; lines of 0x90 set modemCts
  // and modemDcd.
  item.uptSendEmpty = bit(flags, 0x01);
  item.modemChange = bit(flags, 0x02);
  item.uptSendFull = bit(flags, 0x04);
  item.modemCts = bit(lines, 0x10);
  item.modemDsr = bit(lines, 0x20);
  item.modemRi = bit(lines, 0x40);
  item.modemDcd = bit(lines, 0x80);
  return item;
}

}  // namespace kly
