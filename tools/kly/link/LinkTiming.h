#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Clock.h"
#include "tools/kly/uart/SerialSettings.h"

namespace kly::tool {

struct ToolOptions;

// How long things take on the link in use, so that every wait of the tool follows the link's
// own settings instead of a fixed guess: on the simulated radio from its options (latency,
// drain rate, MTU), on BlueZ from what real links need at worst. The UART's speed is the one
// the chip confirmed, or its default 115200 until then.
class LinkTiming {
 public:
  using Duration = platform::Duration;

  static LinkTiming of(const ToolOptions& options);

  // The UART's settings, as the chip confirmed them.
  void setSerial(const SerialParameters& serial) { serial_ = serial; }
  const SerialParameters& serial() const { return serial_; }

  // Advertisers to show up in a scan.
  Duration find() const;
  // From the connect request to the manager's report (it gives up after 2.0 s).
  Duration connect() const;
  // Services, characteristics, notifications and the reply to the manager's modem-line command.
  Duration setup() const;
  // The reply to a control frame.
  Duration reply() const;
  // A reply that may come a little after the confirmation of its command.
  Duration replyGrace() const;
  // The confirmation of a write with response that waits behind what the chip still holds.
  Duration acknowledgement() const;
  // The report that a link has ended.
  Duration disconnect() const;
  // Bytes still on their way back: through the UART, as notifications, and one latency.
  Duration drainTime(std::uint64_t bytes) const;

 private:
  bool bluez_ = false;
  Duration latency_{};
  Duration interval_{};            // between connection events
  double packetsPerSecond_ = 0;    // notifications the link carries
  std::uint64_t packetBytes_ = 0;  // bytes per notification
  SerialParameters serial_;
};

}  // namespace kly::tool
