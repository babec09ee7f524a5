/*
 * Holds a distance for each of four sides, zero unless set, and compares them field by field.
 */
#pragma once

#include "platform/ui/core/CGPoint.h"
#include "platform/ui/core/Export.h"

namespace platform {

struct PLATFORM_UI_CORE_EXPORT UIEdgeInsets {
  CGFloat top = 0;
  CGFloat left = 0;
  CGFloat bottom = 0;
  CGFloat right = 0;

  friend bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;
};

}  // namespace platform
