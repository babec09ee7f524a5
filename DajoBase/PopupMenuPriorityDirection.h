#pragma once

#include <cstdint>
#include <optional>

namespace dajo {

// The side of the point a popup menu prefers to open on, named after the edge carrying the arrow.
enum class PopupMenuPriorityDirection : std::uint8_t {
  none = 0,    // no arrow, menu below the point (above it when there is no room)
  top = 1,     // arrow on the top edge, menu below the point
  bottom = 2,  // arrow on the bottom edge, menu above the point
  left = 3,    // arrow on the left edge, menu to the right of the point
  right = 4,   // arrow on the right edge, menu to the left of the point
};

constexpr std::optional<PopupMenuPriorityDirection> popupMenuPriorityDirectionFromRawValue(
    int raw) {
  if (raw < 0 || raw > static_cast<int>(PopupMenuPriorityDirection::right)) {
    return std::nullopt;
  }
  return static_cast<PopupMenuPriorityDirection>(raw);
}

constexpr int rawValue(PopupMenuPriorityDirection direction) {
  return static_cast<int>(direction);
}

}  // namespace dajo
