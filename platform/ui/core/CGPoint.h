/*
 * Defines the coordinate type and a point that defaults to zero, zero.
 */
#pragma once

#include "platform/ui/core/Export.h"

namespace platform {

using CGFloat = double;

struct PLATFORM_UI_CORE_EXPORT CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;

  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

}  // namespace platform
