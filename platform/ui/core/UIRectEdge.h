/*
 * Gives each edge its own bit, so one value can name several.
 */
#pragma once

#include <cstdint>

namespace platform {

enum class UIRectEdge : std::uint32_t {
  none = 0,
  top = 1 << 0,
  left = 1 << 1,
  bottom = 1 << 2,
  right = 1 << 3,
  all = top | left | bottom | right,
};

}  // namespace platform
