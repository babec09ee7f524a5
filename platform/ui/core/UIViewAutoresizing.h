/*
 * Defines a bit mask in which the flags take a bit of their own, so that they combine with | and
 * are tested with contains.
 */
#pragma once

#include <cstdint>

namespace platform {

enum class UIViewAutoresizing : std::uint32_t {
  none = 0,
  flexibleLeftMargin = 1 << 0,
  flexibleWidth = 1 << 1,
  flexibleRightMargin = 1 << 2,
  flexibleTopMargin = 1 << 3,
  flexibleHeight = 1 << 4,
  flexibleBottomMargin = 1 << 5,
};

constexpr UIViewAutoresizing operator|(UIViewAutoresizing a, UIViewAutoresizing b) {
  return static_cast<UIViewAutoresizing>(static_cast<std::uint32_t>(a) |
                                         static_cast<std::uint32_t>(b));
}
// True when at least one bit is shared, so asking for none gives false whatever the mask.
constexpr bool contains(UIViewAutoresizing mask, UIViewAutoresizing flag) {
  return (static_cast<std::uint32_t>(mask) & static_cast<std::uint32_t>(flag)) != 0;
}

}  // namespace platform
