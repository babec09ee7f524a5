#pragma once

#include <compare>

#include "platform/foundation/NSInteger.h"

namespace platform {

// A row of a section of a list; ordered by section, then row.
struct NSIndexPath {
  NSInteger section = 0;
  NSInteger row = 0;

  static NSIndexPath indexPathForRow(NSInteger row, NSInteger section) { return {section, row}; }

  friend auto operator<=>(const NSIndexPath&, const NSIndexPath&) = default;
};

}  // namespace platform
