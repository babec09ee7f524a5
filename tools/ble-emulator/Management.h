/*
 * Names the numbers that go into and come out of management packets, grouped in namespaces by the
 * field they belong to. The grouping matters because the fields number independently: the value 4
 * is readInfo as an opcode, indexAdded as an event and connectFailed as a status. The types follow
 * the width of the field on the wire: two bytes for opcodes and events, one for statuses, address
 * types and reasons, four for settings.
 */
#pragma once

// Numbers of the Bluetooth management protocol (BlueZ's doc/mgmt-api.txt): a packet is the
// opcode, the controller index and the parameter length (each two bytes, little-endian), then
// the parameters.

#include <cstdint>

namespace bleemu::mgmt {

namespace op {
// The protocol fixes these numbers, so a gap in the sequence is a number left out here, not a free
// one.
constexpr std::uint16_t readVersion = 0x0001;
constexpr std::uint16_t readCommands = 0x0002;
constexpr std::uint16_t readIndexList = 0x0003;
constexpr std::uint16_t readInfo = 0x0004;
constexpr std::uint16_t setPowered = 0x0005;
constexpr std::uint16_t setDiscoverable = 0x0006;
constexpr std::uint16_t setConnectable = 0x0007;
constexpr std::uint16_t setBondable = 0x0009;
constexpr std::uint16_t setLe = 0x000D;
constexpr std::uint16_t setLocalName = 0x000F;
constexpr std::uint16_t addUuid = 0x0010;
constexpr std::uint16_t removeUuid = 0x0011;
constexpr std::uint16_t loadLinkKeys = 0x0012;
constexpr std::uint16_t loadLongTermKeys = 0x0013;
constexpr std::uint16_t disconnect = 0x0014;
constexpr std::uint16_t getConnections = 0x0015;
constexpr std::uint16_t setIoCapability = 0x0018;
constexpr std::uint16_t pairDevice = 0x0019;
constexpr std::uint16_t cancelPairDevice = 0x001A;
constexpr std::uint16_t unpairDevice = 0x001B;
constexpr std::uint16_t startDiscovery = 0x0023;
constexpr std::uint16_t stopDiscovery = 0x0024;
constexpr std::uint16_t confirmName = 0x0025;
constexpr std::uint16_t blockDevice = 0x0026;
constexpr std::uint16_t unblockDevice = 0x0027;
constexpr std::uint16_t setDeviceId = 0x0028;
constexpr std::uint16_t setAdvertising = 0x0029;
constexpr std::uint16_t setScanParameters = 0x002C;
constexpr std::uint16_t setSecureConnections = 0x002D;
constexpr std::uint16_t setPrivacy = 0x002F;
constexpr std::uint16_t loadIrks = 0x0030;
constexpr std::uint16_t getConnectionInfo = 0x0031;
constexpr std::uint16_t addDevice = 0x0033;
constexpr std::uint16_t removeDevice = 0x0034;
constexpr std::uint16_t loadConnectionParameters = 0x0035;
constexpr std::uint16_t startServiceDiscovery = 0x003A;
constexpr std::uint16_t setAppearance = 0x0043;
constexpr std::uint16_t loadBlockedKeys = 0x0046;
}  // namespace op

namespace ev {
// Answers a command, as commandStatus does; the events below these two report changes on their
// own.
constexpr std::uint16_t commandComplete = 0x0001;
constexpr std::uint16_t commandStatus = 0x0002;
constexpr std::uint16_t indexAdded = 0x0004;
constexpr std::uint16_t indexRemoved = 0x0005;
constexpr std::uint16_t newSettings = 0x0006;
constexpr std::uint16_t localNameChanged = 0x0008;
constexpr std::uint16_t deviceConnected = 0x000B;
constexpr std::uint16_t deviceDisconnected = 0x000C;
constexpr std::uint16_t connectFailed = 0x000D;
constexpr std::uint16_t deviceFound = 0x0012;
constexpr std::uint16_t discovering = 0x0013;
constexpr std::uint16_t deviceAdded = 0x001A;
constexpr std::uint16_t deviceRemoved = 0x001B;
}  // namespace ev

namespace status {
constexpr std::uint8_t success = 0x00;
constexpr std::uint8_t unknownCommand = 0x01;
constexpr std::uint8_t notConnected = 0x02;
constexpr std::uint8_t failed = 0x03;
constexpr std::uint8_t connectFailed = 0x04;
constexpr std::uint8_t timeout = 0x08;
constexpr std::uint8_t busy = 0x0A;
constexpr std::uint8_t rejected = 0x0B;
constexpr std::uint8_t notSupported = 0x0C;
constexpr std::uint8_t invalidParameters = 0x0D;
constexpr std::uint8_t notPowered = 0x0F;
constexpr std::uint8_t invalidIndex = 0x11;
// Out of numeric order: the value counts, not the place in the list.
constexpr std::uint8_t notPaired = 0x06;
}  // namespace status

// Bits of the supported and current settings.
namespace setting {
// Each setting is one bit, so a set of them is their OR: powered and le together are 0x001 | 0x200
// = 0x201.
constexpr std::uint32_t powered = 1u << 0;
constexpr std::uint32_t connectable = 1u << 1;
constexpr std::uint32_t discoverable = 1u << 3;
constexpr std::uint32_t bondable = 1u << 4;
constexpr std::uint32_t le = 1u << 9;
constexpr std::uint32_t advertising = 1u << 10;
constexpr std::uint32_t secureConnections = 1u << 11;
constexpr std::uint32_t privacy = 1u << 13;
}  // namespace setting

// Address types of the management protocol, and the discovery type bits made of them.
namespace address {
// The value doubles as a bit position in the discovery type, so a change to an LE type here
// changes leDiscovery too.
constexpr std::uint8_t brEdr = 0x00;
constexpr std::uint8_t lePublic = 0x01;
constexpr std::uint8_t leRandom = 0x02;
// (1 << 1) | (1 << 2) = 0x06: both LE address types, with bit 0 for brEdr left clear.
constexpr std::uint8_t leDiscovery = (1u << lePublic) | (1u << leRandom);
}  // namespace address

// Device Disconnected reasons.
namespace reason {
// Values of one field, not bits: remoteHost is 3 and does not mean the other two at once.
constexpr std::uint8_t connectionTimeout = 0x01;
constexpr std::uint8_t localHost = 0x02;
constexpr std::uint8_t remoteHost = 0x03;
}  // namespace reason

// Device Found flags.
constexpr std::uint32_t kNotConnectable = 1u << 2;

}  // namespace bleemu::mgmt
