#pragma once

#include "platform/ui/core/CGRect.h"
#include "platform/ui/core/Export.h"

namespace platform {

// x' = a x + c y + tx, y' = b x + d y + ty.
struct PLATFORM_UI_CORE_EXPORT CGAffineTransform {
  CGFloat a = 1;
  CGFloat b = 0;
  CGFloat c = 0;
  CGFloat d = 1;
  CGFloat tx = 0;
  CGFloat ty = 0;

  static constexpr CGAffineTransform identity() { return {}; }
  static constexpr CGAffineTransform makeScale(CGFloat sx, CGFloat sy) {
    return {sx, 0, 0, sy, 0, 0};
  }
  static constexpr CGAffineTransform makeTranslation(CGFloat x, CGFloat y) {
    return {1, 0, 0, 1, x, y};
  }

  bool isIdentity() const { return *this == identity(); }
  CGPoint apply(CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The inverse, or the transform unchanged when it cannot be inverted (a zero scale).
  CGAffineTransform inverted() const {
    const CGFloat det = a * d - b * c;
    if (det == 0)
      return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
  // The bounding box of the transformed corners.
  CGRect apply(const CGRect& r) const {
    const CGPoint corners[] = {
        apply(CGPoint{r.minX(), r.minY()}), apply(CGPoint{r.maxX(), r.minY()}),
        apply(CGPoint{r.minX(), r.maxY()}), apply(CGPoint{r.maxX(), r.maxY()})};
    CGFloat x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const auto& p : corners) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }

  friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

}  // namespace platform
