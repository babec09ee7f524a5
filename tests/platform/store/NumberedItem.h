#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/ByteData.h"

namespace platform::test {

// An item whose content is a function of its number and of a size that changes from one number
// to the next, so that a torn or mixed item is recognised.
inline ByteData itemNumbered(std::uint32_t number) {
  ByteData bytes(512 + (number * 2654435761u) % 65536);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i < 4 ? number >> (8 * i) : std::size_t{number} * 31 + i);
  }
  return bytes;
}

// The number of a whole numbered item; none for anything else.
inline std::optional<std::uint32_t> numberOfWholeItem(const ByteData& bytes) {
  if (bytes.size() < 4) {
    return std::nullopt;
  }
  const std::uint32_t number =
      bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return itemNumbered(number) == bytes ? std::optional(number) : std::nullopt;
}

}  // namespace platform::test
