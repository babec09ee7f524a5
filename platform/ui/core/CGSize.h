/*
 * Defines a width and height pair, zero by default and compared exactly.
 */
#pragma once

#include "platform/ui/core/CGPoint.h"
#include "platform/ui/core/Export.h"

namespace platform {

struct PLATFORM_UI_CORE_EXPORT CGSize {
  CGFloat width = 0;
  CGFloat height = 0;

  friend bool operator==(const CGSize&, const CGSize&) = default;
};

}  // namespace platform
