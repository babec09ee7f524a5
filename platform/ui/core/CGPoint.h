#pragma once

namespace platform {

using CGFloat = double;

struct CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;

  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

}  // namespace platform
