/*
 * Turns a request for serial port or modem line settings into one control frame to the chip, and
 * the reply, the deadline or the end of the link into one outcome for the caller. A setter passes
 * frame and expected values to send(), which keeps them in pending_; linkControlReply() compares
 * the reply with them, and answer() closes the request whichever way it ends. The values the chip
 * last reported stay in serial_ and modem_, which linkConnected() sets back for a new link.
 */
#include "apps/kly-app/SerialPortControl.h"

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/CmdUtils.h"
#include "KLYBLELibrary/ParseUtils.h"
#include "apps/kly-app/BridgeLink.h"
#include "platform/bluetooth/CBCharacteristicWriteType.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/foundation/RunLoop.h"

namespace klyapp {

namespace {

const char* parityName(std::int64_t parity) {
  switch (parity) {
    case 0:
      return "no parity";
    case 1:
      return "odd parity";
    case 2:
      return "even parity";
    case 3:
      return "mark parity";
    case 4:
      return "space parity";
    default:
      return "unknown parity";
  }
}

const char* onOff(std::int64_t value) {
  return value != 0 ? "on" : "off";
}

}  // namespace

SerialPortControl::~SerialPortControl() {
  platform::RunLoop::main().cancelAll(this);
}

std::string SerialPortControl::describe(const kly::SerialBaudItem& settings) {
  // For example {115200, 7, 2, 2} reads "115200 baud, 7 data bits, 2 stop bits, even parity".
  return std::to_string(settings.baudRate) + " baud, " + std::to_string(settings.dataBit) +
         " data bits, " + std::to_string(settings.stopBit) +
         (settings.stopBit == 1 ? " stop bit, " : " stop bits, ") + parityName(settings.parity);
}

std::string SerialPortControl::describe(const kly::SerialModemItem& settings) {
  return std::string("flow control ") + onOff(settings.flow) + ", DTR " + onOff(settings.dtr) +
         ", RTS " + onOff(settings.rts);
}

bool SerialPortControl::setSerialBaud(const kly::SerialBaudItem& settings, Done done) {
  // Only the serial half of Pending is filled; the reply type 0x86 tells linkControlReply() which
  // half to compare.
  return send(kly::CmdUtils::cmdSetSerialBaud(settings.baudRate, settings.dataBit, settings.stopBit,
                                              settings.parity),
              {0x86, settings, {}, std::move(done)});
}

bool SerialPortControl::setSerialModem(const kly::SerialModemItem& settings, Done done) {
  return send(kly::CmdUtils::cmdSetSerialModem(settings.flow, settings.dtr, settings.rts),
              {0x87, {}, settings, std::move(done)});
}

bool SerialPortControl::send(const platform::ByteData& frame, Pending pending) {
  if (pending_ || link_.state() != BridgeLink::State::connected || !link_.controlChannel()) {
    return false;
  }
  // Set before the write, so that linkControlReply() finds the request whenever the reply comes.
  pending_ = std::move(pending);
  link_.peripheral()->writeValue(frame, link_.controlChannel(),
                                 platform::CBCharacteristicWriteType::withResponse);
  platform::RunLoop::main().schedule(
      kReplyDeadline,
      [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
          self->answer({false, "the chip did not answer within 2 s"});
        }
      },
      this);
  return true;
}

void SerialPortControl::answer(const Outcome& outcome) {
  // The deadline goes first: left running, it could end a later request before its own 2 s were
  // up.
  platform::RunLoop::main().cancelAll(this);
  if (!pending_) {
    return;
  }
  // Taken out, and pending_ cleared, before the call: isBusy() is then already false and the
  // callback may start the next request.
  const Done done = std::move(pending_->done);
  pending_.reset();
  if (done) {
    done(outcome);
  }
}

void SerialPortControl::linkControlReply(const platform::ByteData& packet) {
  if (!pending_ || packet.front() != pending_->replyType) {
    return;
  }
  const std::string bytes = kly::ByteUtils::convertDataToHexStr(packet);
  // A damaged reply ends the request at once, without waiting for the deadline, and leaves serial_
  // and modem_ as they were.
  if (!kly::ByteUtils::checkPacketSum(packet)) {
    answer({false, "the chip's reply is damaged (" + bytes + ")"});
    return;
  }
  if (pending_->replyType == 0x86) {
    const auto confirmed = kly::ParseUtils::paramsSerialBaud(packet);
    if (confirmed == pending_->serial) {
      serial_ = confirmed;
      answer({true, "confirmed by the chip (0x86 " + bytes + "): " + describe(confirmed)});
    } else {
      // Kept although it differs from the request, since it is what the chip reports.
      serial_ = confirmed;
      answer({false, "the chip answered otherwise (0x86 " + bytes + "): " + describe(confirmed)});
    }
    return;
  }
  const auto confirmed = kly::ParseUtils::paramsSerialModem(packet);
  modem_ = confirmed;
  if (confirmed == pending_->modem) {
    answer({true, "confirmed by the chip (0x87 " + bytes + "): " + describe(confirmed)});
  } else {
    answer({false, "the chip answered otherwise (0x87 " + bytes + "): " + describe(confirmed)});
  }
}

void SerialPortControl::linkConnected() {
  modem_ = {1, 1, 1};
  serial_.reset();
}

void SerialPortControl::linkConnectFailed(const std::string& message) {
  answer({false, message});
}

void SerialPortControl::linkEnded(const std::string& message, bool /*byUser*/) {
  answer({false, message});
}

}  // namespace klyapp
