#pragma once

#include "platform/ui/core/CGPoint.h"

namespace platform {

struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;

  friend bool operator==(const CGSize&, const CGSize&) = default;
};

}  // namespace platform
