#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kly::tool {

class BridgeSession;

// What came back on FFF1 from a chip whose UART loops the data back.
struct EchoResult {
  std::uint64_t received = 0;
  // Offset of the first byte that differs from what was sent, or the end of the shorter.
  std::optional<std::uint64_t> firstDifference;
  bool matches() const { return !firstDifference; }
};

// Waits until as many bytes came back as were sent, or nothing more arrives for a while.
EchoResult awaitEcho(BridgeSession& session, std::span<const std::uint8_t> sent);

}  // namespace kly::tool
