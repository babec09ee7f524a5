#pragma once

#include <cstdint>
#include <optional>

namespace dajo {

// Colour theme of a popup menu.
enum class PopupMenuType : std::uint8_t {
  defaultWhite = 0,  // dark text on white
  dark = 1,          // light grey text on a dark slate fill
  none = 2,          // like defaultWhite, with invisible row separators
};

constexpr std::optional<PopupMenuType> popupMenuTypeFromRawValue(int raw) {
  if (raw < 0 || raw > static_cast<int>(PopupMenuType::none)) {
    return std::nullopt;
  }
  return static_cast<PopupMenuType>(raw);
}

constexpr int rawValue(PopupMenuType type) {
  return static_cast<int>(type);
}

}  // namespace dajo
