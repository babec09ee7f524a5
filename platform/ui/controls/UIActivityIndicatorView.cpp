/*
 * Paints a single still picture of the wheel, computed from the rectangle and the tint colour
 * alone. Each spoke is a filled capsule lying along a radius.
 */
#include "platform/ui/controls/UIActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "platform/ui/core/UIBezierPath.h"

namespace platform {

// Twelve spokes in the tint colour, fading round the wheel.
void UIActivityIndicatorView::draw(const CGRect& rect) {
  constexpr int kSpokes = 12;
  const CGPoint centre{rect.midX(), rect.midY()};
  const CGFloat outer = std::min(rect.size.width, rect.size.height) / 2;
  const CGFloat inner = outer * 0.45;
  const CGFloat halfWidth = outer * 0.09;
  const UIColor color = tintColor();
  for (int i = 0; i < kSpokes; ++i) {
    // Starts at the top and advances 30 degrees a step: i = 3 gives angle 0, pointing right.
    const CGFloat angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / kSpokes;
    const CGFloat c = std::cos(angle);
    const CGFloat s = std::sin(angle);
    UIBezierPath spoke;
    // The inner half circle bulges towards the centre, the outer one away from it.
    spoke.addArcWithCenter({centre.x + c * inner, centre.y + s * inner}, halfWidth,
                           angle + std::numbers::pi / 2, angle + 3 * std::numbers::pi / 2, true);
    spoke.addArcWithCenter({centre.x + c * outer, centre.y + s * outer}, halfWidth,
                           angle - std::numbers::pi / 2, angle + std::numbers::pi / 2, true);
    spoke.closePath();
    // Opacity falls from the full tint alpha at i = 0 to about 0.36 of it at i = 11.
    color.colorWithAlphaComponent(color.alpha() * (1 - 0.7 * i / kSpokes)).setFill();
    spoke.fill();
  }
}

}  // namespace platform
