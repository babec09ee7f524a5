#pragma once

#include <algorithm>

#include "platform/ui/core/CGSize.h"
#include "platform/ui/core/Export.h"

namespace platform {

// A rectangle as given: a negative size is kept, the min/max helpers read it normalised.
struct PLATFORM_UI_CORE_EXPORT CGRect {
  CGPoint origin;
  CGSize size;

  constexpr CGRect() = default;
  constexpr CGRect(CGPoint o, CGSize s) : origin(o), size(s) {}
  constexpr CGRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
      : origin{x, y}, size{width, height} {}

  // An origin.x of 10 with width -4 spans 6 to 10.
  CGFloat minX() const { return std::min(origin.x, origin.x + size.width); }
  CGFloat maxX() const { return std::max(origin.x, origin.x + size.width); }
  CGFloat minY() const { return std::min(origin.y, origin.y + size.height); }
  CGFloat maxY() const { return std::max(origin.y, origin.y + size.height); }
  CGFloat midX() const { return origin.x + size.width * 0.5; }
  CGFloat midY() const { return origin.y + size.height * 0.5; }

  bool isZero() const { return *this == CGRect(); }
  bool containsPoint(CGPoint p) const {
    // The max edges are outside, so adjacent rectangles never both contain a point and an empty
    // one contains none.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool intersects(const CGRect& other) const {
    // Strict comparisons: rectangles that merely share an edge do not intersect.
    return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() &&
           other.minY() < maxY();
  }

  friend bool operator==(const CGRect&, const CGRect&) = default;
};

// The smallest rectangle holding both; a rectangle without area adds nothing.
inline CGRect CGRectUnion(const CGRect& a, const CGRect& b) {
  const auto empty = [](const CGRect& r) { return r.size.width == 0 || r.size.height == 0; };
  if (empty(a))
    return b;
  if (empty(b))
    return a;
  const CGFloat x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// The part both cover; an empty rectangle at the origin when they do not meet.
inline CGRect CGRectIntersection(const CGRect& a, const CGRect& b) {
  if (!a.intersects(b))
    return {};
  const CGFloat x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  return {x0, y0, std::min(a.maxX(), b.maxX()) - x0, std::min(a.maxY(), b.maxY()) - y0};
}

}  // namespace platform
