/*
 * Builds the closed outline of a speech bubble. bezierPath first cuts the arrow's strip off its
 * side, then limits the corner radii to the body that is left, and then walks the body clockwise
 * from the left end of the top edge. The side that carries the arrow adds three points from
 * arrowOnSide on the way, and corner joins each side to the next. Besides returning the path, it
 * sets the current fill and stroke colours.
 */
#include <algorithm>
#include <numbers>

#include "DajoKit/UIBezierPath+Popup.h"

namespace dajokit {

using platform::CGFloat;
using platform::CGPoint;
using platform::CGRect;
using platform::UIBezierPath;
using platform::UIColor;
using platform::UIRectCorner;

namespace {

constexpr CGFloat kPi = std::numbers::pi;

struct Arrow {
  CGFloat baseStart;  // along the side, in the direction the outline runs
  CGFloat baseEnd;
  CGFloat tip;
};

// The arrow along a side running from `from` to `to`, kept on the side's straight part.
Arrow arrowOnSide(CGFloat position, CGFloat width, CGFloat straightFrom, CGFloat straightTo,
                  CGFloat sideFrom, CGFloat sideTo) {
  // The ends are sorted because std::clamp is undefined when its lower bound exceeds the upper. As
  // a result baseStart is never greater than baseEnd, whichever way the side is walked.
  const CGFloat lo = std::min(straightFrom, straightTo);
  const CGFloat hi = std::max(straightFrom, straightTo);
  // The base is held between the rounded corners, but the tip may use the whole side. With a
  // straight part from 8 to 92, position 5 and width 20, the base runs from 8 to 15 and the tip
  // stays at 5, so the arrow leans outwards.
  return {std::clamp(position - width / 2, lo, hi), std::clamp(position + width / 2, lo, hi),
          std::clamp(position, std::min(sideFrom, sideTo), std::max(sideFrom, sideTo))};
}

void corner(UIBezierPath& path, CGPoint cornerPoint, CGPoint center, CGFloat radius,
            CGFloat startAngle) {
  // A square corner needs no arc: a line to the corner point itself is enough.
  if (radius <= 0) {
    path.addLineToPoint(cornerPoint);
    return;
  }
  path.addArcWithCenter(center, radius, startAngle, startAngle + kPi / 2, true);
}

}  // namespace

UIBezierPath bezierPath(platform::CGSize size, UIRectCorner rectCorner, CGFloat cornerRadius,
                        CGFloat borderWidth, std::optional<UIColor> borderColor,
                        std::optional<UIColor> backgroundColor, CGFloat arrowPosition,
                        CGFloat arrowWidth, CGFloat arrowHeight,
                        MHPopupArrowDirection arrowDirection) {
  using D = MHPopupArrowDirection;
  const CGFloat w = std::max<CGFloat>(0, size.width);
  const CGFloat h = std::max<CGFloat>(0, size.height);
  const bool vertical = arrowDirection == D::top || arrowDirection == D::bottom;
  // Limiting the arrow to the box keeps the body's size from going negative: a height of 40 with a
  // top arrow of 50 gives 40 here and a body of height 0.
  const CGFloat ah =
      arrowDirection == D::none ? 0 : std::clamp<CGFloat>(arrowHeight, 0, vertical ? h : w);
  const CGFloat aw = std::max<CGFloat>(0, arrowWidth);

  CGRect body(0, 0, w, h);
  switch (arrowDirection) {
    case D::top:
      body = {0, ah, w, h - ah};
      break;
    case D::bottom:
      body = {0, 0, w, h - ah};
      break;
    case D::left:
      body = {ah, 0, w - ah, h};
      break;
    case D::right:
      body = {0, 0, w - ah, h};
      break;
    case D::none:
      break;
  }
  // Half the shorter side of the body, so that two rounded corners on one side can meet but not
  // overlap.
  const CGFloat maxRadius = std::min(body.size.width, body.size.height) / 2;
  auto radius = [&](UIRectCorner c) {
    return platform::contains(rectCorner, c) ? std::clamp<CGFloat>(cornerRadius, 0, maxRadius) : 0;
  };
  const CGFloat tl = radius(UIRectCorner::topLeft);
  const CGFloat tr = radius(UIRectCorner::topRight);
  const CGFloat bl = radius(UIRectCorner::bottomLeft);
  const CGFloat br = radius(UIRectCorner::bottomRight);
  const CGFloat x0 = body.minX(), x1 = body.maxX(), y0 = body.minY(), y1 = body.maxY();

  UIBezierPath path;
  path.moveToPoint({x0 + tl, y0});
  if (arrowDirection == D::top) {
    const Arrow a = arrowOnSide(arrowPosition, aw, x0 + tl, x1 - tr, 0, w);
    path.addLineToPoint({a.baseStart, y0});
    path.addLineToPoint({a.tip, 0});
    path.addLineToPoint({a.baseEnd, y0});
  }
  path.addLineToPoint({x1 - tr, y0});
  // The start angles advance by a quarter turn per corner, from -kPi / 2 here to kPi at the top
  // left, so each arc begins where the line before it ended.
  corner(path, {x1, y0}, {x1 - tr, y0 + tr}, tr, -kPi / 2);
  if (arrowDirection == D::right) {
    const Arrow a = arrowOnSide(arrowPosition, aw, y0 + tr, y1 - br, 0, h);
    path.addLineToPoint({x1, a.baseStart});
    path.addLineToPoint({w, a.tip});
    path.addLineToPoint({x1, a.baseEnd});
  }
  path.addLineToPoint({x1, y1 - br});
  corner(path, {x1, y1}, {x1 - br, y1 - br}, br, 0);
  if (arrowDirection == D::bottom) {
    const Arrow a = arrowOnSide(arrowPosition, aw, x0 + bl, x1 - br, 0, w);
    // This side is walked from right to left, so the larger coordinate, baseEnd, comes first; the
    // left side, walked upwards, does the same.
    path.addLineToPoint({a.baseEnd, y1});
    path.addLineToPoint({a.tip, h});
    path.addLineToPoint({a.baseStart, y1});
  }
  path.addLineToPoint({x0 + bl, y1});
  corner(path, {x0, y1}, {x0 + bl, y1 - bl}, bl, kPi / 2);
  if (arrowDirection == D::left) {
    const Arrow a = arrowOnSide(arrowPosition, aw, y0 + tl, y1 - bl, 0, h);
    path.addLineToPoint({x0, a.baseEnd});
    path.addLineToPoint({0, a.tip});
    path.addLineToPoint({x0, a.baseStart});
  }
  path.addLineToPoint({x0, y0 + tl});
  corner(path, {x0, y0}, {x0 + tl, y0 + tl}, tl, kPi);
  path.closePath();
  path.setLineWidth(borderWidth);

  backgroundColor.value_or(UIColor::clearColor()).setFill();
  borderColor.value_or(UIColor::clearColor()).setStroke();
  return path;
}

}  // namespace dajokit
