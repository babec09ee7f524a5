/*
 * Builds a path as a list of elements in call order, and reads that list back to work out bounds
 * or to pass the whole path to the current graphics context. Angles are stored as given, and only
 * the bounds calculation here reduces them to a turn between 0 and 2π. Colours are not part of the
 * path: they come from the context at the time of the fill or stroke.
 */
#include "platform/ui/core/UIBezierPath.h"

#include <cmath>
#include <numbers>

#include "platform/ui/core/CGContext.h"

namespace platform {

namespace {

constexpr CGFloat kTwoPi = 2 * std::numbers::pi;

CGPoint pointOnCircle(CGPoint center, CGFloat radius, CGFloat angle) {
  return {center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
}

// How far the arc turns from its start, in [0, 2π].
CGFloat sweepOf(const UIBezierPath::Arc& arc) {
  // Positive when the end lies ahead of the start in the arc's own direction.
  const CGFloat raw = arc.clockwise ? arc.endAngle - arc.startAngle : arc.startAngle - arc.endAngle;
  // Tested before fmod, which would turn a full circle of exactly 2π into a sweep of 0.
  if (std::abs(raw) >= kTwoPi)
    return kTwoPi;
  // fmod keeps the sign of its input, hence the correction below. Clockwise from 3π/2 to π/2, raw
  // is -π, and adding 2π gives a sweep of π.
  CGFloat sweep = std::fmod(raw, kTwoPi);
  if (sweep < 0)
    sweep += kTwoPi;
  return sweep;
}

struct Extent {
  // Tells an empty extent from one at the origin; without it (0, 0) would be pulled into every
  // box.
  bool any = false;
  CGFloat x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  void add(CGPoint p) {
    if (!any) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      any = true;
      return;
    }
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
};

}  // namespace

UIBezierPath UIBezierPath::bezierPathWithRect(const CGRect& rect) {
  UIBezierPath path;
  path.moveToPoint({rect.minX(), rect.minY()});
  path.addLineToPoint({rect.maxX(), rect.minY()});
  path.addLineToPoint({rect.maxX(), rect.maxY()});
  path.addLineToPoint({rect.minX(), rect.maxY()});
  path.closePath();
  return path;
}

void UIBezierPath::moveToPoint(CGPoint p) {
  elements_.emplace_back(MoveTo{p});
}

void UIBezierPath::addLineToPoint(CGPoint p) {
  elements_.emplace_back(LineTo{p});
}

void UIBezierPath::addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle,
                                    CGFloat endAngle, bool clockwise) {
  elements_.emplace_back(Arc{center, radius, startAngle, endAngle, clockwise});
}

void UIBezierPath::closePath() {
  elements_.emplace_back(Close{});
}

CGRect UIBezierPath::bounds() const {
  Extent extent;
  for (const auto& element : elements_) {
    // Close adds nothing, since its line returns to a point already counted.
    if (const auto* move = std::get_if<MoveTo>(&element)) {
      extent.add(move->point);
    } else if (const auto* line = std::get_if<LineTo>(&element)) {
      extent.add(line->point);
    } else if (const auto* arc = std::get_if<Arc>(&element)) {
      const CGFloat sweep = sweepOf(*arc);
      const CGFloat direction = arc->clockwise ? 1 : -1;
      extent.add(pointOnCircle(arc->center, arc->radius, arc->startAngle));
      extent.add(pointOnCircle(arc->center, arc->radius, arc->startAngle + direction * sweep));
      // The axis extremes the arc passes.
      for (int quarter = 0; quarter < 4; ++quarter) {
        const CGFloat axis = quarter * std::numbers::pi / 2;
        // The turn from the arc's start to this axis, measured in the arc's direction so it
        // compares with the sweep. For a clockwise arc from 0 to π the axes give 0, π/2, π and
        // 3π/2; the first three are within the sweep of π, so the arc's lowest point on screen, at
        // π/2, is counted though neither end touches it.
        CGFloat delta = std::fmod(direction * (axis - arc->startAngle), kTwoPi);
        if (delta < 0)
          delta += kTwoPi;
        if (delta <= sweep)
          extent.add(pointOnCircle(arc->center, arc->radius, axis));
      }
    }
  }
  if (!extent.any)
    return {};
  return {extent.x0, extent.y0, extent.x1 - extent.x0, extent.y1 - extent.y0};
}

void UIBezierPath::fillWithBlendMode(CGBlendMode mode, CGFloat alpha) const {
  if (auto* context = CGContext::current())
    context->fillPath(*this, mode, alpha);
}

void UIBezierPath::stroke() const {
  if (auto* context = CGContext::current())
    context->strokePath(*this);
}

}  // namespace platform
