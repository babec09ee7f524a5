#pragma once

#include <cstdint>

// The codes of the Telnet COM-PORT-OPTION (RFC 2217).
namespace kly::tool::rfc2217 {

// Commands from the client; the server answers each with its code plus `serverOffset`.
enum class Command : std::uint8_t {
  signature = 0,
  setBaudRate = 1,
  setDataSize = 2,
  setParity = 3,
  setStopSize = 4,
  setControl = 5,
  notifyLineState = 6,
  notifyModemState = 7,
  flowControlSuspend = 8,
  flowControlResume = 9,
  setLineStateMask = 10,
  setModemStateMask = 11,
  purgeData = 12,
};
inline constexpr std::uint8_t serverOffset = 100;

// The value 0 of SET-DATASIZE, SET-PARITY and SET-STOPSIZE (and of SET-BAUDRATE) asks for the
// current setting.
inline constexpr std::uint8_t requestCurrent = 0;

// SET-PARITY values.
inline constexpr std::uint8_t parityNone = 1;
inline constexpr std::uint8_t parityOdd = 2;
inline constexpr std::uint8_t parityEven = 3;
inline constexpr std::uint8_t parityMark = 4;
inline constexpr std::uint8_t paritySpace = 5;

// SET-STOPSIZE values.
inline constexpr std::uint8_t stopSizeOne = 1;
inline constexpr std::uint8_t stopSizeTwo = 2;
inline constexpr std::uint8_t stopSizeOneAndHalf = 3;

// SET-CONTROL values.
namespace control {
inline constexpr std::uint8_t requestFlow = 0;
inline constexpr std::uint8_t noFlow = 1;
inline constexpr std::uint8_t xonXoffFlow = 2;
inline constexpr std::uint8_t hardwareFlow = 3;
inline constexpr std::uint8_t requestBreak = 4;
inline constexpr std::uint8_t breakOn = 5;
inline constexpr std::uint8_t breakOff = 6;
inline constexpr std::uint8_t requestDtr = 7;
inline constexpr std::uint8_t dtrOn = 8;
inline constexpr std::uint8_t dtrOff = 9;
inline constexpr std::uint8_t requestRts = 10;
inline constexpr std::uint8_t rtsOn = 11;
inline constexpr std::uint8_t rtsOff = 12;
inline constexpr std::uint8_t requestInboundFlow = 13;
inline constexpr std::uint8_t inboundNoFlow = 14;
inline constexpr std::uint8_t inboundXonXoffFlow = 15;
inline constexpr std::uint8_t inboundHardwareFlow = 16;
inline constexpr std::uint8_t dcdFlow = 17;
inline constexpr std::uint8_t dtrFlow = 18;
inline constexpr std::uint8_t dsrFlow = 19;
}  // namespace control

// NOTIFY-MODEMSTATE bits: the lines where a 16550's modem status register has them, and below
// them the changes since the last notification.
namespace modem {
inline constexpr std::uint8_t lines = 0xF0;
inline constexpr std::uint8_t carrierDetect = 0x80;
inline constexpr std::uint8_t ringIndicator = 0x40;
inline constexpr std::uint8_t dataSetReady = 0x20;
inline constexpr std::uint8_t clearToSend = 0x10;
inline constexpr std::uint8_t carrierDetectChanged = 0x08;
inline constexpr std::uint8_t ringEnded = 0x04;
inline constexpr std::uint8_t dataSetReadyChanged = 0x02;
inline constexpr std::uint8_t clearToSendChanged = 0x01;
}  // namespace modem

// PURGE-DATA values.
inline constexpr std::uint8_t purgeReceive = 1;
inline constexpr std::uint8_t purgeTransmit = 2;
inline constexpr std::uint8_t purgeBoth = 3;

}  // namespace kly::tool::rfc2217
