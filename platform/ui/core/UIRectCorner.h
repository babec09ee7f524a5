/*
 * Gives each corner its own bit, so sets are joined with | and tested with a bitwise and.
 */
#pragma once

#include <cstdint>

namespace platform {

// A set of rectangle corners.
enum class UIRectCorner : std::uint32_t {
  topLeft = 1 << 0,
  topRight = 1 << 1,
  bottomLeft = 1 << 2,
  bottomRight = 1 << 3,
  // Sets all 32 bits, so it contains each corner but does not equal the four joined by |.
  allCorners = ~0u,
};

constexpr UIRectCorner operator|(UIRectCorner a, UIRectCorner b) {
  return static_cast<UIRectCorner>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
// One shared bit is enough when `corner` itself holds several corners.
constexpr bool contains(UIRectCorner set, UIRectCorner corner) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(corner)) != 0;
}

}  // namespace platform
