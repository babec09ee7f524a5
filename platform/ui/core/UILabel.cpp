/*
 * Draws a label's text as one block, measured and then handed to the current graphics context. The
 * setters store a value and ask for a redraw; measuring waits until the draw, so it uses the
 * latest text, font and line limit together.
 */
#include "platform/ui/core/UILabel.h"

#include <algorithm>

#include "platform/ui/core/CGContext.h"
#include "platform/ui/core/TextMetrics.h"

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

void UILabel::setTextAlignment(NSTextAlignment alignment) {
  textAlignment_ = alignment;
  setNeedsDisplay();
}

void UILabel::setNumberOfLines(int lines) {
  numberOfLines_ = lines;
  setNeedsDisplay();
}

// The text block is centred vertically; one taller than the label starts at its top and is
// cut at its bottom edge.
void UILabel::draw(const CGRect& rect) {
  if (!text_ || text_->empty())
    return;
  auto* context = CGContext::current();
  if (!context)
    return;
  // Measured with the same width, font and line limit as the drawing below, so the block fits what
  // is drawn.
  const CGFloat height = textSize(*text_, font_, rect.size.width, numberOfLines_).height;
  // In a label 40 high, text 20 high starts 10 down; text 60 high would start at -10, which the
  // maximum raises to 0.
  const CGFloat top = rect.origin.y + std::max<CGFloat>(0, (rect.size.height - height) / 2);
  context->drawText({*text_,
                     {rect.origin.x, top, rect.size.width, height},
                     font_,
                     textColor_,
                     textAlignment_,
                     numberOfLines_});
}

}  // namespace platform
