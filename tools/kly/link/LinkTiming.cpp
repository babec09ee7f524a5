#include "tools/kly/link/LinkTiming.h"

#include "tools/kly/cli/ToolOptions.h"
#include "tools/sim-world/SimulatedRadio.h"

namespace kly::tool {

namespace {

using platform::seconds;

// What the chip may hold of the stream: its serial buffer and its transmit buffer, with room.
constexpr std::uint64_t kChipBufferBytes = 4096;
// The manager gives a connection attempt 2.0 s before it cancels it.
constexpr auto kManagerConnectTimeout = seconds(2.0);

}  // namespace

LinkTiming LinkTiming::of(const ToolOptions& options) {
  LinkTiming timing;
  if (options.backend != SimulatedRadio::backendName) {
    // Real links: a slow peer answers within a connection interval of up to 4 s, on 20-byte
    // packets at worst.
    timing.bluez_ = true;
    timing.latency_ = seconds(0.5);
    timing.interval_ = seconds(0.1);
    timing.packetsPerSecond_ = 50;
    timing.packetBytes_ = 20;
    return timing;
  }
  const SimSettings& sim = options.sim;
  timing.latency_ = seconds(sim.latencyMs / 1000.0);
  timing.packetsPerSecond_ = sim.drainRate;
  timing.interval_ = seconds(static_cast<double>(SimulatedRadio::packetsPerEvent) / sim.drainRate);
  timing.packetBytes_ = static_cast<std::uint64_t>(sim.mtu - 3);
  return timing;
}

LinkTiming::Duration LinkTiming::find() const {
  return bluez_ ? seconds(10.0) : seconds(3.0);
}

LinkTiming::Duration LinkTiming::connect() const {
  // The manager's timeout, then its cancellation, whose report BlueZ sends after its own
  // disconnect timer (about 2 s).
  return kManagerConnectTimeout + (bluez_ ? seconds(4.0) : seconds(2.0)) + latency_;
}

LinkTiming::Duration LinkTiming::setup() const {
  // A first service discovery on a real link can take many seconds.
  if (bluez_) {
    return seconds(30.0);
  }
  // Services, then characteristics, then notifications and the modem-line command: a request
  // and its answer each, and connection events between.
  return seconds(3.0) + 4 * latency_ + 4 * interval_;
}

LinkTiming::Duration LinkTiming::reply() const {
  return seconds(2.0) + 2 * latency_ + 4 * interval_ + (bluez_ ? seconds(3.0) : Duration{});
}

LinkTiming::Duration LinkTiming::replyGrace() const {
  return seconds(0.2) + 3 * interval_;
}

LinkTiming::Duration LinkTiming::acknowledgement() const {
  return seconds(2.0) + 2 * latency_ + drainTime(kChipBufferBytes);
}

LinkTiming::Duration LinkTiming::disconnect() const {
  // BlueZ reports the end of a link after its disconnect timer, about 2.2 s.
  return (bluez_ ? seconds(4.0) : seconds(2.0)) + latency_;
}

LinkTiming::Duration LinkTiming::drainTime(std::uint64_t bytes) const {
  const double uart = static_cast<double>(bytes) * bitsPerByte(serial_) / serial_.baudRate;
  // Whole packets: a part of one takes a packet too.
  const std::uint64_t packets = (bytes + packetBytes_ - 1) / packetBytes_;
  return seconds(uart + static_cast<double>(packets) / packetsPerSecond_) + interval_ + latency_;
}

}  // namespace kly::tool
