/*
 * Edits one string at its end and draws it, or the placeholder, as a single line. Every change of
 * the string goes through setText, which marks the view for drawing; typed and deleted text also
 * sends editingChanged, once the new text is in place. Gaining the focus puts the input view into
 * the window, and giving it up takes it out.
 */
#include "platform/ui/core/UITextField.h"

#include "platform/ui/core/CGContext.h"
#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UIWindow.h"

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

bool UITextField::becomeFirstResponder() {
  if (!UIControl::becomeFirstResponder())
    return false;
  const auto window = this->window();
  if (inputView_ && window && inputView_->superview() != window) {
    const CGRect area = window->bounds();
    const CGFloat height = inputView_->frame().size.height;
    // The view keeps its height and takes the window's full width: in 375 x 667 bounds, a view 200
    // high lands at {0, 467, 375, 200}.
    inputView_->setFrame({area.minX(), area.maxY() - height, area.size.width, height});
    window->addSubview(inputView_);
  }
  return true;
}

bool UITextField::resignFirstResponder() {
  // Asked first, because UIView's resign clears the focus and the input view would then stay
  // behind.
  const bool had = isFirstResponder();
  UIControl::resignFirstResponder();
  if (had && inputView_ && inputView_->superview() == window())
    inputView_->removeFromSuperview();
  return true;
}

void UITextField::insertText(const std::string& text) {
  setText(text_ + text);
  sendActionsForControlEvents(UIControlEvents::editingChanged);
}

void UITextField::deleteBackward() {
  if (text_.empty())
    return;
  // For "aé", bytes 61 C3 A9, `end` starts on A9, steps back to C3, and one byte is kept. Stopping
  // at 0 keeps the index in range for malformed text.
  std::size_t end = text_.size() - 1;
  // Continuation bytes of UTF-8 go with the byte that starts their character.
  while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80)
    --end;
  setText(text_.substr(0, end));
  sendActionsForControlEvents(UIControlEvents::editingChanged);
}

void UITextField::touchesEnded(const UITouch& touch) {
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
  if (!showsText && !placeholder_)
    return;
  const std::string& shown = showsText ? text_ : *placeholder_;
  // Text 20 high in a 44 high rect at y 0 starts at 22 - 10 = 12.
  const CGFloat height = textSize(shown, font_, rect.size.width, 1).height;
  context->drawText({shown,
                     {rect.origin.x, rect.midY() - height / 2, rect.size.width, height},
                     font_,
                     showsText ? textColor_ : UIColor::lightGrayColor(),
                     NSTextAlignment::natural,
                     1});
}

}  // namespace platform
