/*
 * Simulates the bridge chip's traffic in both directions under the mutex_ inherited from
 * SimPeripheral, which the methods ending in Locked expect to be held. A write waits in transmit_
 * until connectionEvent hands it to takePacketLocked, which treats it as serial data or as a
 * control frame. Serial data sits in serialBuffer_ while a run loop timer stands for the UART,
 * then in loopback passes to received_ and returns as notifications; control replies and status
 * packets wait in status_. Each step that can create work calls scheduleEventLocked or
 * startUartLocked, since nothing polls. With alwaysReady set, writes skip these timers and run
 * through in one call.
 */
#include "platform/bluetooth/sim/SimBridgeChip.h"

#include <algorithm>
#include <limits>

namespace platform {

namespace {

constexpr std::uint8_t kSetSerialParameters = 0x06;
constexpr std::uint8_t kSetModemLines = 0x07;
constexpr std::uint8_t kSerialParametersReply = 0x86;
constexpr std::uint8_t kModemLinesReply = 0x87;
constexpr std::uint8_t kStatus = 0x88;
constexpr std::uint8_t kSendBufferEmpty = 0x01;
constexpr std::uint8_t kModemChanged = 0x02;
constexpr std::uint8_t kSendBufferFull = 0x04;
constexpr std::size_t kAttributeHeader = 3;

// Type, 0, length of what follows, 0, payload, and the sum of everything from offset 3.
ByteData frame(std::uint8_t type, const ByteData& payload) {
  ByteData out;
  out.reserve(payload.size() + 5);
  out.push_back(type);
  out.push_back(0x00);
  // The count covers the zero byte at offset 3, the payload and the checksum, so a 7-byte payload
  // gives 9. It has to fit one byte; the payloads built here are 2, 3 or 7 bytes long.
  out.push_back(static_cast<std::uint8_t>(payload.size() + 2));
  out.push_back(0x00);
  // The zero byte at offset 3 adds nothing, so summing the payload alone gives the sum from offset
  // 3.
  std::uint8_t sum = 0;
  for (const std::uint8_t b : payload) {
    out.push_back(b);
    sum = static_cast<std::uint8_t>(sum + b);
  }
  out.push_back(sum);
  return out;
}

bool checksumValid(const ByteData& f) {
  // Four header bytes and the checksum make the shortest frame. As a worked case, 88 00 04 00 02
  // 30 32 passes: 00 + 02 + 30 is 32 in hex. The sum wraps at 256.
  if (f.size() < 5) {
    return false;
  }
  std::uint8_t sum = 0;
  for (std::size_t i = 3; i + 1 < f.size(); ++i) {
    sum = static_cast<std::uint8_t>(sum + f[i]);
  }
  return sum == f.back();
}

SimService bridgeService() {
  return {SimBridgeChip::serviceUUID(),
          {{SimBridgeChip::dataInUUID(), CBCharacteristicPropertyNotify, {}},
           {SimBridgeChip::dataOutUUID(),
            CBCharacteristicPropertyWrite | CBCharacteristicPropertyWriteWithoutResponse,
            {}},
           {SimBridgeChip::controlUUID(),
            CBCharacteristicPropertyNotify | CBCharacteristicPropertyWrite,
            {}}}};
}

// Raises settings that would stop the simulation: scheduleEventLocked divides by the interval, and
// a zero packet count or buffer size would let no queued write through. serialBufferBytes needs no
// floor, because fitsLocked lets an empty buffer take a packet of any size.
SimBridgeChip::Settings checked(SimBridgeChip::Settings s) {
  s.connectionInterval = std::max(s.connectionInterval, Duration(std::chrono::microseconds(100)));
  s.packetsPerEvent = std::max<std::size_t>(s.packetsPerEvent, 1);
  s.transmitBufferPackets = std::max<std::size_t>(s.transmitBufferPackets, 1);
  return s;
}

}  // namespace

SimBridgeChip::SimBridgeChip(std::string name) : SimBridgeChip(std::move(name), Settings{}) {}

SimBridgeChip::SimBridgeChip(std::string name, Settings settings, std::string identifier)
    : SimPeripheral(std::move(name), {bridgeService()}, std::move(identifier)),
      settings_(checked(settings)) {
  // A request is answered in the connection event after the one that carried it.
  setLinkLatency(settings_.connectionInterval);
}

const CBUUID& SimBridgeChip::serviceUUID() {
  static const CBUUID uuid = CBUUID::UUIDWithString("FFF0");
  return uuid;
}

const CBUUID& SimBridgeChip::dataInUUID() {
  static const CBUUID uuid = CBUUID::UUIDWithString("FFF1");
  return uuid;
}

const CBUUID& SimBridgeChip::dataOutUUID() {
  static const CBUUID uuid = CBUUID::UUIDWithString("FFF2");
  return uuid;
}

const CBUUID& SimBridgeChip::controlUUID() {
  static const CBUUID uuid = CBUUID::UUIDWithString("FFF3");
  return uuid;
}

SimBridgeChip::Settings SimBridgeChip::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void SimBridgeChip::setSettings(const Settings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = checked(settings);
  // New limits can make a waiting packet movable, and no event may be pending to notice it. An
  // event already scheduled keeps its old time.
  scheduleEventLocked();
}

SimBridgeChip::SerialParameters SimBridgeChip::serialParameters() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

SimBridgeChip::ModemControl SimBridgeChip::modemControl() const {
  std::lock_guard lock(mutex_);
  return modem_;
}

SimBridgeChip::ModemInputs SimBridgeChip::modemInputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

void SimBridgeChip::setModemInputs(const ModemInputs& inputs) {
  std::lock_guard lock(mutex_);
  if (inputs == inputs_) {
    return;
  }
  inputs_ = inputs;
  if (link_) {
    queueStatusLocked(kModemChanged);
    // CTS may just have risen and released bytes that flow control was holding; no other call
    // would restart the UART for them.
    startUartLocked();
  }
}

SimBridgeChip::Counters SimBridgeChip::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

std::size_t SimBridgeChip::transmitBufferCount() const {
  std::lock_guard lock(mutex_);
  return transmit_.size();
}

void SimBridgeChip::setTransmitStalled(bool stalled) {
  std::lock_guard lock(mutex_);
  stalled_ = stalled;
  scheduleEventLocked();
}

void SimBridgeChip::loseLinkAfterBytes(std::size_t bytes, bool everyLink) {
  std::lock_guard lock(mutex_);
  loseLinkAfter_ = bytes;
  // Zero bytes disarms both the countdown and its renewal on later links.
  loseLinkEvery_ = everyLink ? bytes : 0;
}

void SimBridgeChip::setCorruptsFrames(bool corrupts) {
  std::lock_guard lock(mutex_);
  corruptsFrames_ = corrupts;
}

void SimBridgeChip::setKeepsBaudRate(bool keeps) {
  std::lock_guard lock(mutex_);
  keepsBaudRate_ = keeps;
}

void SimBridgeChip::writeValue(std::uint16_t handle, const ByteData& data,
                               CBCharacteristicWriteType type) {
  std::lock_guard lock(mutex_);
  if (!link_) {
    return;
  }
  // A refused write never reaches the transmit buffer. Without response it vanishes silently, and
  // droppedWrites does not count it.
  if (auto error = writeErrorLocked(attributeLocked(handle), type)) {
    if (type == CBCharacteristicWriteType::withResponse) {
      confirmWriteLocked(handle, std::move(error), linkLatencyLocked());
    }
    return;
  }
  if (settings_.alwaysReady) {
    takePacketLocked({handle, data, type});
    return;
  }
  // Only writes without response are dropped. One with response is queued even when the buffer is
  // full, so transmit_ can grow past transmitBufferPackets.
  if (type == CBCharacteristicWriteType::withoutResponse &&
      transmit_.size() >= settings_.transmitBufferPackets) {
    ++counters_.droppedWrites;
    awaitingReady_ = true;
    return;
  }
  transmit_.push_back({handle, data, type});
  // The write that takes the last place already asks for a ready report: with room for 4 packets,
  // the fourth sets the flag and connectionEvent reports once a place is free.
  if (transmit_.size() >= settings_.transmitBufferPackets) {
    awaitingReady_ = true;
  }
  scheduleEventLocked();
}

bool SimBridgeChip::canSendWriteWithoutResponse() const {
  std::lock_guard lock(mutex_);
  return link_ && (settings_.alwaysReady || transmit_.size() < settings_.transmitBufferPackets);
}

void SimBridgeChip::linkOpenedLocked() {
  loop_ = &link_->runLoop();
  // The origin of this link's grid of connection events.
  linkStart_ = loop_->clock().now();
  if (loseLinkEvery_ != 0) {
    loseLinkAfter_ = loseLinkEvery_;
  }
}

// Cancelling by owner removes both the event timer and the UART timer, so their flags must be
// cleared too; a flag left set would keep the next link from ever starting that timer. Serial
// parameters, modem lines and the stall and corruption faults outlive the link.
void SimBridgeChip::linkClosedLocked() {
  if (loop_ != nullptr) {
    loop_->cancelAll(this);
  }
  transmit_.clear();
  serialBuffer_.clear();
  received_.clear();
  status_.clear();
  eventScheduled_ = false;
  uartBusy_ = false;
  awaitingReady_ = false;
  fullReported_ = false;
  loseLinkAfter_ = 0;
}

std::size_t SimBridgeChip::payloadLocked() const {
  return mtuLocked() - kAttributeHeader;
}

bool SimBridgeChip::fitsLocked(const Packet& packet) {
  // Control frames do not use the serial buffer, so they fit at any time. With 1024 bytes of room
  // and 900 held, a 244-byte data packet waits until at most 780 remain. Without the exception for
  // an empty buffer, a packet larger than the whole buffer would wait forever.
  if (attributeLocked(packet.handle)->uuid != dataOutUUID() || serialBuffer_.empty()) {
    return true;
  }
  return serialBuffer_.size() + packet.data.size() <= settings_.serialBufferBytes;
}

bool SimBridgeChip::hasWorkLocked() {
  // Only the front packet counts, as packets leave in order. A stalled or blocked front gives no
  // reason for an event, so whatever unblocks it must call scheduleEventLocked, as
  // setTransmitStalled and uartDone do.
  const bool canMove = !transmit_.empty() && !stalled_ && fitsLocked(transmit_.front());
  return canMove || !received_.empty() || !status_.empty();
}

void SimBridgeChip::scheduleEventLocked() {
  if (eventScheduled_ || !link_ || settings_.alwaysReady || !hasWorkLocked()) {
    return;
  }
  // Events fall on the link's fixed grid.
  const TimePoint now = loop_->clock().now();
  const Duration interval = settings_.connectionInterval;
  // Rounds up to the next grid point, strictly after now. With a 15 ms interval and 40 ms since
  // the link opened, 40 / 15 gives 2, so the event falls at 45 ms; at exactly 45 ms the next is
  // 60.
  const auto next = linkStart_ + ((now - linkStart_) / interval + 1) * interval;
  eventScheduled_ = true;
  loop_->schedule(
      next - now,
      [weak = weak_from_this()] {
        if (auto self = std::static_pointer_cast<SimBridgeChip>(weak.lock())) {
          self->connectionEvent();
        }
      },
      this);
}

void SimBridgeChip::connectionEvent() {
  std::lock_guard lock(mutex_);
  eventScheduled_ = false;
  if (!link_) {
    return;
  }
  // What waited goes out first; what this event brings in is answered in a later one.
  sendNotificationsLocked(settings_.packetsPerEvent);
  for (std::size_t moved = 0; moved < settings_.packetsPerEvent && !stalled_ && !transmit_.empty();
       ++moved) {
    if (!fitsLocked(transmit_.front())) {
      // One report per filling: the flag stays set until uartDone finds the buffer drained.
      if (!fullReported_) {
        fullReported_ = true;
        queueStatusLocked(kSendBufferFull);
      }
      // Stopping here keeps arrival order, so a control frame behind a blocked data packet waits
      // as well.
      break;
    }
    Packet packet = std::move(transmit_.front());
    // Removed before it is handled, since handling it can end the link and clear the queue.
    transmit_.pop_front();
    takePacketLocked(packet);
    if (!link_) {
      return;  // the packet ended the link
    }
  }
  if (awaitingReady_ && transmit_.size() < settings_.transmitBufferPackets) {
    awaitingReady_ = false;
    link_->report(Duration::zero(), [](CBBackendClient& client, const std::string& id) {
      client.backendIsReadyToSendWriteWithoutResponse(id);
    });
  }
  scheduleEventLocked();
}

void SimBridgeChip::takePacketLocked(const Packet& packet) {
  Attribute& attribute = *attributeLocked(packet.handle);
  takeWriteLocked(attribute, packet.data, packet.type);
  // Confirmed before the data is acted on, because takeDataLocked may end the link.
  if (packet.type == CBCharacteristicWriteType::withResponse) {
    ++counters_.writesWithResponse;
    confirmWriteLocked(packet.handle, std::nullopt,
                       settings_.alwaysReady ? Duration::zero() : linkLatencyLocked());
  }
  if (attribute.uuid == dataOutUUID()) {
    takeDataLocked(packet.data);
  } else if (attribute.uuid == controlUUID()) {
    takeFrameLocked(packet.data);
  }
}

void SimBridgeChip::takeDataLocked(const ByteData& data) {
  counters_.bytesReceived += data.size();
  if (settings_.alwaysReady) {
    uartOutputLocked(data);
  } else {
    serialBuffer_.insert(serialBuffer_.end(), data.begin(), data.end());
    startUartLocked();
  }
  if (loseLinkAfter_ != 0) {
    // The countdown works in whole packets. Armed with 500 and fed 244-byte packets it goes 500,
    // 256, 12, and the third packet ends the link after 732 bytes were taken.
    if (data.size() >= loseLinkAfter_) {
      loseLinkLocked();
    } else {
      loseLinkAfter_ -= data.size();
    }
  }
}

void SimBridgeChip::takeFrameLocked(const ByteData& f) {
  if (!checksumValid(f)) {
    ++counters_.rejectedFrames;
    return;
  }
  // Twelve bytes are the header of 4, the baud rate of 4, three framing bytes and the checksum.
  if (f[0] == kSetSerialParameters && f.size() >= 12) {
    // Little-endian: 115200 is 0x0001C200 and arrives as 00 C2 01 00.
    const std::uint32_t baud = f[4] | (f[5] << 8) | (f[6] << 16) | (std::uint32_t{f[7]} << 24);
    // startUartLocked divides by the baud rate, so zero must never be stored.
    if (baud == 0) {
      ++counters_.rejectedFrames;
      return;
    }
    serial_ = {keepsBaudRate_ ? serial_.baudRate : baud, f[8], f[9], f[10]};
    const std::uint32_t kept = serial_.baudRate;
    queueFrameLocked(
        frame(kSerialParametersReply,
              {static_cast<std::uint8_t>(kept), static_cast<std::uint8_t>(kept >> 8),
               static_cast<std::uint8_t>(kept >> 16), static_cast<std::uint8_t>(kept >> 24),
               serial_.dataBits, serial_.stopBits, serial_.parity}));
  } else if (f[0] == kSetModemLines && f.size() >= 8) {
    modem_ = {f[4], f[5], f[6]};
    queueFrameLocked(frame(kModemLinesReply, {modem_.flow, modem_.dtr, modem_.rts}));
    startUartLocked();  // flow control may have let it go
  } else {
    ++counters_.rejectedFrames;
    return;
  }
  // In this mode no connection event is scheduled, so the reply has to leave now.
  if (settings_.alwaysReady) {
    sendNotificationsLocked(std::numeric_limits<std::size_t>::max());
  }
}

void SimBridgeChip::startUartLocked() {
  const bool heldByFlowControl = modem_.flow == 1 && !inputs_.cts;
  if (uartBusy_ || serialBuffer_.empty() || !link_ || heldByFlowControl) {
    return;
  }
  // One run of the timer covers at most one notification's payload, 244 bytes at an MTU of 247.
  const std::size_t bytes = std::min(serialBuffer_.size(), payloadLocked());
  // Start bit, data bits, stop bits and an optional parity bit. With 8 data bits, 1 stop bit and
  // no parity a byte takes 10 bits, so 244 bytes at 115200 baud take about 21 ms.
  const unsigned bitsPerByte = 1u + serial_.dataBits + serial_.stopBits + (serial_.parity ? 1 : 0);
  uartBusy_ = true;
  loop_->schedule(
      seconds(static_cast<double>(bytes * bitsPerByte) / serial_.baudRate),
      [weak = weak_from_this(), bytes] {
        if (auto self = std::static_pointer_cast<SimBridgeChip>(weak.lock())) {
          self->uartDone(bytes);
        }
      },
      this);
}

void SimBridgeChip::uartDone(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  uartBusy_ = false;
  if (!link_) {
    return;
  }
  bytes = std::min(bytes, serialBuffer_.size());
  ByteData out(serialBuffer_.begin(), serialBuffer_.begin() + static_cast<std::ptrdiff_t>(bytes));
  // The bytes leave the buffer only now, so while being sent they still counted against
  // serialBufferBytes.
  serialBuffer_.erase(serialBuffer_.begin(),
                      serialBuffer_.begin() + static_cast<std::ptrdiff_t>(bytes));
  uartOutputLocked(out);
  // Empty is reported only as the answer to an earlier full report, not each time the buffer
  // drains.
  if (serialBuffer_.empty() && fullReported_) {
    fullReported_ = false;
    queueStatusLocked(kSendBufferEmpty);
  }
  startUartLocked();
  // The freed room may let a blocked packet move.
  scheduleEventLocked();
}

void SimBridgeChip::uartOutputLocked(const ByteData& bytes) {
  counters_.uartBytesSent += bytes.size();
  if (!settings_.loopback) {
    return;
  }
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  if (settings_.alwaysReady) {
    sendNotificationsLocked(std::numeric_limits<std::size_t>::max());
  } else {
    scheduleEventLocked();
  }
}

void SimBridgeChip::queueStatusLocked(std::uint8_t flags) {
  // The upper four bits carry the input lines; the default inputs, CTS and DSR on, give 0x30.
  const std::uint8_t lines = (inputs_.cts ? 0x10 : 0) | (inputs_.dsr ? 0x20 : 0) |
                             (inputs_.ri ? 0x40 : 0) | (inputs_.dcd ? 0x80 : 0);
  queueFrameLocked(frame(kStatus, {flags, lines}));
  if (settings_.alwaysReady) {
    sendNotificationsLocked(std::numeric_limits<std::size_t>::max());
  } else {
    scheduleEventLocked();
  }
}

void SimBridgeChip::queueFrameLocked(ByteData f) {
  if (corruptsFrames_) {
    // Adding one, with wraparound, always differs from the right checksum.
    f.back() = static_cast<std::uint8_t>(f.back() + 1);
  }
  status_.push_back(std::move(f));
}

void SimBridgeChip::sendNotificationsLocked(std::size_t budget) {
  Attribute& control = *attributeLocked(controlUUID());
  Attribute& dataIn = *attributeLocked(dataInUUID());
  // Status packets go first and share the budget with data. With a budget of 4, one status packet
  // and 1000 bytes received, three 244-byte chunks follow and 268 bytes stay for a later event. A
  // packet nobody subscribed to is counted as dropped, yet still uses its place in the budget.
  for (; budget > 0 && !status_.empty(); --budget) {
    if (!notifyLocked(control, std::move(status_.front()))) {
      ++counters_.droppedNotifications;
    }
    status_.pop_front();
  }
  const std::size_t payload = payloadLocked();
  for (; budget > 0 && !received_.empty(); --budget) {
    const std::size_t bytes = std::min(received_.size(), payload);
    ByteData chunk(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(bytes));
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(bytes));
    if (!notifyLocked(dataIn, std::move(chunk))) {
      ++counters_.droppedNotifications;
    }
  }
}

}  // namespace platform
