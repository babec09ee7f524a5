#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KLYBLELibrary/SerialBaudItem.h"
#include "KLYBLELibrary/SerialModemItem.h"
#include "apps/kly-app/BridgeLinkObserver.h"
#include "platform/foundation/Clock.h"

namespace klyapp {

class BridgeLink;

// The chip's serial port through the control frames: 0x06 sets baud rate, data bits, stop bits
// and parity, 0x07 flow control, DTR and RTS. Each frame goes as a write with response on the
// control channel and waits for the chip's reply (0x86, 0x87), which is compared with what
// was asked. One request at a time. Main thread only.
class SerialPortControl final : public BridgeLinkObserver,
                                public std::enable_shared_from_this<SerialPortControl> {
 public:
  struct Outcome {
    bool confirmed = false;
    // What the chip confirmed, or why not: "9600 baud, 8 data bits, 1 stop bit, no parity".
    std::string text;
  };
  using Done = std::function<void(const Outcome&)>;

  static constexpr platform::Duration kReplyDeadline = platform::seconds(2);

  explicit SerialPortControl(BridgeLink& link) : link_(link) {}
  ~SerialPortControl() override;
  SerialPortControl(const SerialPortControl&) = delete;
  SerialPortControl& operator=(const SerialPortControl&) = delete;

  // False (and `done` is not called) while another request waits or there is no link.
  bool setSerialBaud(const kly::SerialBaudItem& settings, Done done);
  bool setSerialModem(const kly::SerialModemItem& settings, Done done);
  bool isBusy() const { return pending_.has_value(); }

  // What the chip last confirmed; the manager's own frame at connection sets all three on.
  const kly::SerialModemItem& modem() const { return modem_; }
  const std::optional<kly::SerialBaudItem>& serial() const { return serial_; }

  static std::string describe(const kly::SerialBaudItem& settings);
  static std::string describe(const kly::SerialModemItem& settings);

  void linkConnected() override;
  void linkConnectFailed(const std::string& message) override;
  void linkEnded(const std::string& message, bool byUser) override;
  void linkControlReply(const platform::ByteData& packet) override;

 private:
  struct Pending {
    std::uint8_t replyType;
    kly::SerialBaudItem serial;
    kly::SerialModemItem modem;
    Done done;
  };
  bool send(const platform::ByteData& frame, Pending pending);
  void answer(const Outcome& outcome);

  BridgeLink& link_;
  std::optional<Pending> pending_;
  kly::SerialModemItem modem_{1, 1, 1};
  std::optional<kly::SerialBaudItem> serial_;
};

}  // namespace klyapp
