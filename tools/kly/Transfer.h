#pragma once

#include <cstdint>
#include <span>

#include "platform/foundation/Clock.h"

namespace kly::tool {

class BridgeSession;
class ProgressBar;

struct TransferResult {
  std::uint64_t total = 0;
  std::uint64_t handedOver = 0;  // accepted by the manager
  std::uint64_t confirmed = 0;   // reported by the write callbacks
  double seconds = 0;
};

// Sends bytes to the connected bridge through the manager's acknowledged path. The manager
// refuses a write while more than ten operations are queued, so the bytes go in pieces of a
// few chunks, each handed over once the queue has drained and the chip does not report its
// send buffer full; nothing is dropped here.
class Transfer {
 public:
  Transfer(BridgeSession& session, std::span<const std::uint8_t> data);

  // Fails with transferTimeout when the manager gives up on readiness or an acknowledgement, or
  // nothing moves for `idleTimeout`; with writeRefused when the manager keeps refusing. Every
  // failure message says how many bytes were confirmed.
  TransferResult run(ProgressBar* progress, platform::Duration idleTimeout);

 private:
  void checkManagerLog();

  BridgeSession& session_;
  std::span<const std::uint8_t> data_;
  std::size_t logSeen_ = 0;
};

}  // namespace kly::tool
