/*
 * Gives each control event its own bit, so that one registration can cover several events joined
 * with `|`.
 */
#pragma once

#include <cstdint>

namespace platform {

enum class UIControlEvents : std::uint32_t {
  touchDown = 1 << 0,
  touchDragInside = 1 << 2,
  touchDragOutside = 1 << 3,
  touchDragEnter = 1 << 4,
  touchDragExit = 1 << 5,
  touchUpInside = 1 << 6,
  touchUpOutside = 1 << 7,
  touchCancel = 1 << 8,
  valueChanged = 1 << 12,
  editingChanged = 1 << 17,
};

constexpr UIControlEvents operator|(UIControlEvents a, UIControlEvents b) {
  return static_cast<UIControlEvents>(static_cast<std::uint32_t>(a) |
                                      static_cast<std::uint32_t>(b));
}
// True when at least one event is shared: touchUpInside | touchCancel is 64 + 256 = 320, which
// meets touchCancel (256) but not touchDown (1).
constexpr bool intersects(UIControlEvents a, UIControlEvents b) {
  return (static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b)) != 0;
}

}  // namespace platform
