/*
 * Fixes the byte values that the attribute server compares with incoming packets and puts into its
 * answers. They are set by the Bluetooth standard and clients rely on them, so they must not be
 * renumbered.
 */
#pragma once

// Numbers of Bluetooth's attribute protocol (ATT): opcodes and error codes. The section numbers
// quoted beside the server's rules are those of ATT's own chapter.

#include <cstddef>
#include <cstdint>

namespace bleemu::att {

// Also the floor in an MTU exchange. It leaves 23 - 3 = 20 bytes for the value in a notification.
constexpr std::uint16_t kDefaultMtu = 23;
constexpr std::size_t kMaxValueLength = 512;

namespace op {
constexpr std::uint8_t errorResponse = 0x01;
// From here to the execute write pair, each response is its request plus one, as in 0x0A and 0x0B;
// a refused request gets errorResponse instead, which names the request's opcode in its body.
constexpr std::uint8_t exchangeMtuRequest = 0x02;
constexpr std::uint8_t exchangeMtuResponse = 0x03;
constexpr std::uint8_t findInformationRequest = 0x04;
constexpr std::uint8_t findInformationResponse = 0x05;
constexpr std::uint8_t findByTypeValueRequest = 0x06;
constexpr std::uint8_t findByTypeValueResponse = 0x07;
constexpr std::uint8_t readByTypeRequest = 0x08;
constexpr std::uint8_t readByTypeResponse = 0x09;
constexpr std::uint8_t readRequest = 0x0A;
constexpr std::uint8_t readResponse = 0x0B;
constexpr std::uint8_t readBlobRequest = 0x0C;
constexpr std::uint8_t readBlobResponse = 0x0D;
constexpr std::uint8_t readByGroupTypeRequest = 0x10;
constexpr std::uint8_t readByGroupTypeResponse = 0x11;
constexpr std::uint8_t writeRequest = 0x12;
constexpr std::uint8_t writeResponse = 0x13;
constexpr std::uint8_t prepareWriteRequest = 0x16;
constexpr std::uint8_t prepareWriteResponse = 0x17;
constexpr std::uint8_t executeWriteRequest = 0x18;
constexpr std::uint8_t executeWriteResponse = 0x19;
constexpr std::uint8_t handleValueNotification = 0x1B;
constexpr std::uint8_t handleValueIndication = 0x1D;
constexpr std::uint8_t handleValueConfirmation = 0x1E;
// The write request 0x12 with the command flag 0x40 set.
constexpr std::uint8_t writeCommand = 0x52;
// Bit 6 of an opcode: a command, never answered.
constexpr std::uint8_t commandFlag = 0x40;
}  // namespace op

namespace error {
constexpr std::uint8_t invalidHandle = 0x01;
constexpr std::uint8_t writeNotPermitted = 0x03;
constexpr std::uint8_t invalidPdu = 0x04;
constexpr std::uint8_t requestNotSupported = 0x06;
constexpr std::uint8_t invalidOffset = 0x07;
constexpr std::uint8_t prepareQueueFull = 0x09;
// Tells a client that walks the table by ranges that nothing is left in the range.
constexpr std::uint8_t attributeNotFound = 0x0A;
constexpr std::uint8_t invalidAttributeValueLength = 0x0D;
constexpr std::uint8_t unlikelyError = 0x0E;
constexpr std::uint8_t unsupportedGroupType = 0x10;
}  // namespace error

}  // namespace bleemu::att
