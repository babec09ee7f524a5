/*
 * Draws the text, or the placeholder while the text is empty, and asks for the input focus when a
 * touch lifts inside the field. The setters here store a value and request a redraw.
 */
#include "platform/ui/core/UITextField.h"

#include "platform/ui/core/CGContext.h"
#include "platform/ui/core/TextMetrics.h"

namespace platform {

void UITextField::setFont(const UIFont& font) {
  font_ = font;
  setNeedsDisplay();
}

void UITextField::setTextColor(const UIColor& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void UITextField::setText(std::string text) {
  text_ = std::move(text);
  setNeedsDisplay();
}

void UITextField::touchesEnded(const UITouch& touch) {
  // Worked out before the base class handles the lift, so nothing it does to the view can alter
  // the answer.
  const bool inside = pointInside(touch.locationInView(this));
  UIControl::touchesEnded(touch);
  if (inside)
    becomeFirstResponder();
}

// One line, centred vertically.
void UITextField::draw(const CGRect& rect) {
  auto* context = CGContext::current();
  if (!context)
    return;
  const bool showsText = !text_.empty();
  // Past this check, an empty text means the placeholder is present, so reading it below is valid.
  if (!showsText && !placeholder_)
    return;
  const std::string& shown = showsText ? text_ : *placeholder_;
  // The limit of one line matches the one given to drawText.
  const CGFloat height = textSize(shown, font_, rect.size.width, 1).height;
  context->drawText({shown,
                     {rect.origin.x, rect.midY() - height / 2, rect.size.width, height},
                     font_,
                     showsText ? textColor_ : UIColor::lightGrayColor(),
                     NSTextAlignment::natural,
                     1});
}

}  // namespace platform
