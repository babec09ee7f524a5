#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/bluetooth/sim/Export.h"
#include "platform/bluetooth/sim/SimPeripheral.h"

namespace platform {

// The simulated BLE-to-UART bridge chip. Service FFF0 carries FFF1 (notify: data from the
// UART), FFF2 (write, write without response: data to the UART) and FFF3 (notify, write:
// control frames and status packets).
//
// Data moves at connection events: each event moves up to `packetsPerEvent` written packets
// from the transmit buffer into the chip, and up to as many notifications back. A write without
// response finding the buffer full is dropped. Bytes written to FFF2 enter the serial send
// buffer and leave through the UART at the configured baud rate; in loopback the UART's output
// comes straight back as FFF1 notifications of up to MTU - 3 bytes, otherwise it is sunk.
// When the serial send buffer has no room for a packet, that packet waits (so the transmit
// buffer backs up), and a 0x88 status packet reports the buffer full; another reports it empty
// once it has drained. FFF3 takes the 0x06 (serial parameters) and 0x07 (modem lines) frames and
// answers them with 0x86 and 0x87 replies. Thread-safe.
class PLATFORM_BLUETOOTH_SIM_EXPORT SimBridgeChip final : public SimPeripheral {
 public:
  struct Settings {
    Duration connectionInterval = seconds(0.015);
    std::size_t packetsPerEvent = 4;
    std::size_t transmitBufferPackets = 4;
    std::size_t serialBufferBytes = 1024;
    bool loopback = true;
    // Every write is taken and confirmed at once and the UART takes no time: for measuring
    // the sending side alone.
    bool alwaysReady = false;
  };

  struct SerialParameters {
    std::uint32_t baudRate = 115200;
    std::uint8_t dataBits = 8;
    std::uint8_t stopBits = 1;
    std::uint8_t parity = 0;
  };
  struct ModemControl {
    std::uint8_t flow = 0;  // 1: RTS/CTS flow control
    std::uint8_t dtr = 0;
    std::uint8_t rts = 0;
  };
  // The modem input lines.
  struct ModemInputs {
    bool cts = true;
    bool dsr = true;
    bool ri = false;
    bool dcd = false;
    friend bool operator==(const ModemInputs&, const ModemInputs&) = default;
  };
  struct Counters {
    std::size_t bytesReceived = 0;         // data bytes taken from FFF2 writes
    std::size_t uartBytesSent = 0;         // bytes that left through the UART
    std::size_t droppedWrites = 0;         // writes without response that found the buffer full
    std::size_t droppedNotifications = 0;  // data or status the client had not subscribed to
    std::size_t rejectedFrames = 0;        // FFF3 frames with a bad checksum, length or type
    std::size_t writesWithResponse = 0;    // writes with response taken, on either channel
  };

  explicit SimBridgeChip(std::string name = "BX726-1");
  SimBridgeChip(std::string name, Settings settings, std::string identifier = makeIdentifier());

  static const CBUUID& serviceUUID();
  static const CBUUID& dataInUUID();   // FFF1
  static const CBUUID& dataOutUUID();  // FFF2
  static const CBUUID& controlUUID();  // FFF3

  Settings settings() const;
  void setSettings(const Settings& settings);
  SerialParameters serialParameters() const;
  ModemControl modemControl() const;
  ModemInputs modemInputs() const;
  // A change of the inputs is reported by a 0x88 status packet.
  void setModemInputs(const ModemInputs& inputs);
  Counters counters() const;
  std::size_t transmitBufferCount() const;

  // Faults.
  // The transmit buffer stops draining (and starts again with false).
  void setTransmitStalled(bool stalled);
  // The link is lost once `bytes` more data bytes have been taken from FFF2; with `everyLink`,
  // again on every later link after as many.
  void loseLinkAfterBytes(std::size_t bytes, bool everyLink = false);
  // Every frame the chip sends on FFF3 (replies and status packets) carries a wrong checksum.
  void setCorruptsFrames(bool corrupts);
  // The UART keeps its baud rate whatever a 0x06 frame asks; the 0x86 reply confirms the rate
  // kept (and the framing asked).
  void setKeepsBaudRate(bool keeps);

 protected:
  void writeValue(std::uint16_t handle, const ByteData& data,
                  CBCharacteristicWriteType type) override;
  bool canSendWriteWithoutResponse() const override;
  void linkOpenedLocked() override;
  void linkClosedLocked() override;

 private:
  struct Packet {
    std::uint16_t handle;
    ByteData data;
    CBCharacteristicWriteType type;
  };

  std::size_t payloadLocked() const;
  // Whether the serial send buffer has room for the packet (an empty one takes any packet).
  bool fitsLocked(const Packet& packet);
  bool hasWorkLocked();
  void scheduleEventLocked();
  void connectionEvent();
  // Takes one packet into the chip: stores, confirms and acts on it.
  void takePacketLocked(const Packet& packet);
  void takeDataLocked(const ByteData& data);
  void takeFrameLocked(const ByteData& frame);
  void startUartLocked();
  void uartDone(std::size_t bytes);
  void uartOutputLocked(const ByteData& bytes);
  void queueStatusLocked(std::uint8_t flags);
  void queueFrameLocked(ByteData frame);
  // Sends up to `budget` notifications of what is waiting.
  void sendNotificationsLocked(std::size_t budget);

  RunLoop* loop_ = nullptr;  // the loop of the current (or last) link
  Settings settings_;
  SerialParameters serial_;
  ModemControl modem_;
  ModemInputs inputs_;
  Counters counters_;
  TimePoint linkStart_{};
  bool eventScheduled_ = false;
  bool uartBusy_ = false;
  bool stalled_ = false;
  bool awaitingReady_ = false;
  bool fullReported_ = false;
  bool corruptsFrames_ = false;
  bool keepsBaudRate_ = false;
  std::size_t loseLinkAfter_ = 0;  // 0: never
  std::size_t loseLinkEvery_ = 0;  // re-armed on each link; 0: once
  std::deque<Packet> transmit_;
  std::deque<std::uint8_t> serialBuffer_;
  std::deque<std::uint8_t> received_;  // UART input waiting to be notified
  std::deque<ByteData> status_;        // FFF3 packets waiting to be notified
};

}  // namespace platform
