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
  // Bytes that arrived on FFF1.
  std::uint64_t received = 0;
};

// "5400 bytes handed to the link, 3600 acknowledged by the chip, 3600 came back on FFF1"; the
// last part only with `withReceived`.
std::string describeCounts(const StreamCounts& counts, bool withReceived);
// The same as JSON members of `into`.
void addCounts(nlohmann::ordered_json& into, const StreamCounts& counts);

}  // namespace kly::tool
