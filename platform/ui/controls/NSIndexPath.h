#pragma once

#include <compare>

#include "platform/foundation/NSInteger.h"
#include "platform/ui/controls/Export.h"

namespace platform {

// A row of a section of a list; ordered by section, then row.
struct PLATFORM_UI_CONTROLS_EXPORT NSIndexPath {
  NSInteger section = 0;
  NSInteger row = 0;

  static NSIndexPath indexPathForRow(NSInteger row, NSInteger section) { return {section, row}; }

  friend auto operator<=>(const NSIndexPath&, const NSIndexPath&) = default;
};

}  // namespace platform
