#pragma once

#include <cstdint>
#include <optional>

namespace dajokit {

// The side of a bubble outline that carries the arrow.
enum class MHPopupArrowDirection : std::uint8_t {
  none = 0,
  top = 1,
  bottom = 2,
  left = 3,
  right = 4,
};

constexpr std::optional<MHPopupArrowDirection> arrowDirectionFromRawValue(std::uint8_t raw) {
  if (raw > static_cast<std::uint8_t>(MHPopupArrowDirection::right))
    return std::nullopt;
  return static_cast<MHPopupArrowDirection>(raw);
}

constexpr std::uint8_t rawValue(MHPopupArrowDirection direction) {
  return static_cast<std::uint8_t>(direction);
}

}  // namespace dajokit
