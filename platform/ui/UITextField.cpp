/*
 * Draws the text or, while that is empty, the placeholder in light gray, and takes focus when a
 * touch ends inside.
 */
#include "platform/ui/UITextField.h"

#include "platform/ui/CGContext.h"

namespace platform {

void UITextField::setText(std::string text) {
  text_ = std::move(text);
  setNeedsDisplay();
}

void UITextField::touchesEnded(const UITouch& touch) {
  // Tested before the base class handles the touch, so nothing done there can change the answer.
  const bool inside = pointInside(touch.locationInView(this));
  UIControl::touchesEnded(touch);
  if (inside)
    becomeFirstResponder();
}

void UITextField::draw(const CGRect& rect) {
  auto* context = CGContext::current();
  if (!context)
    return;
  if (!text_.empty()) {
    context->drawText(text_, rect, font_, textColor_);
  } else if (placeholder_) {
    context->drawText(*placeholder_, rect, font_, UIColor::lightGrayColor());
  }
}

}  // namespace platform
