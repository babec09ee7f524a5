/*
 * Shows one piece of text: each setter stores its value and asks for a redraw, and draw() hands
 * the stored values to the current context. Absent or empty text, or no current context, draws
 * nothing.
 */
#include "platform/ui/UILabel.h"

#include "platform/ui/CGContext.h"

namespace platform {

UILabel::UILabel(const CGRect& frame) : UIView(frame) {
  setUserInteractionEnabled(false);
}

void UILabel::setText(std::optional<std::string> text) {
  text_ = std::move(text);
  setNeedsDisplay();
}

void UILabel::setFont(const UIFont& font) {
  font_ = font;
  setNeedsDisplay();
}

void UILabel::setTextColor(const UIColor& color) {
  textColor_ = color;
  setNeedsDisplay();
}

void UILabel::draw(const CGRect& rect) {
  if (!text_ || text_->empty())
    return;
  if (auto* context = CGContext::current())
    context->drawText(*text_, rect, font_, textColor_);
}

}  // namespace platform
