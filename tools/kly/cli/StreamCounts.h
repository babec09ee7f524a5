#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kly::tool {

// How far a byte stream got, as every summary and failure states it.
struct StreamCounts {
  // Bytes of the source, when known before the end.
  std::optional<std::uint64_t> total;
  // Bytes the manager's worker wrote to the link (the write callbacks' count).
  std::uint64_t handed = 0;
  // Bytes up to the last write with response that the chip confirmed, without an error.
  std::uint64_t acknowledged = 0;
  // For a stream that does not end on an acknowledgement (a port's session): bytes up to the
  // last write with response sent, confirmed or not; 0 while nothing was asked of the chip yet.
  std::optional<std::uint64_t> askedToAcknowledge;
  // Bytes that arrived on FFF1.
  std::uint64_t received = 0;
};

// "5400 bytes handed to the link, 3600 acknowledged by the chip, 3600 came back on FFF1"; the
// last part only with `withReceived`. A port's session before any write with response: "19 bytes
// handed to the link, none asked to be acknowledged yet".
std::string describeCounts(const StreamCounts& counts, bool withReceived);
// The same as JSON members of `into`.
void addCounts(nlohmann::ordered_json& into, const StreamCounts& counts);

}  // namespace kly::tool
