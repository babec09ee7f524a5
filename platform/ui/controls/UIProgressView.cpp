/*
 * Keeps a progress fraction and draws it as a coloured bar over a full-width grey track; both
 * setters ask for a redraw.
 */
#include "platform/ui/controls/UIProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/core/UIBezierPath.h"

namespace platform {

void UIProgressView::setProgress(float progress, bool) {
  // NaN is caught first, since std::clamp gives no usable bound for it.
  progress_ = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
  setNeedsDisplay();
}

void UIProgressView::setTintColor(std::optional<UIColor> color) {
  tintColor_ = color;
  setNeedsDisplay();
}

void UIProgressView::draw(const CGRect& rect) {
  UIColor::colorWithWhite(0.71, 0.5).setFill();
  UIBezierPath::bezierPathWithRect(rect).fill();
  // Without a colour of its own the bar takes the inherited view tint.
  tintColor_.value_or(UIView::tintColor()).setFill();
  UIBezierPath::bezierPathWithRect(
      {rect.origin.x, rect.origin.y, rect.size.width * progress_, rect.size.height})
      .fill();
}

}  // namespace platform
