#pragma once

#include <optional>
#include <string>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIControl.h"
#include "platform/ui/core/UIFont.h"
#include "platform/ui/core/UIKeyInput.h"

namespace platform {

// One line of editable text. A tap gives it the input focus; its input view, when set, is the
// keyboard shown at the bottom of the window while it has the focus. Typed text is added at
// the end, and a delete takes the last character (a whole UTF-8 sequence) away.
class PLATFORM_UI_CORE_EXPORT UITextField : public UIControl, public UIKeyInput {
 public:
  using UIControl::UIControl;

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const std::optional<std::string>& placeholder() const { return placeholder_; }
  void setPlaceholder(std::optional<std::string> placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
  }
  const UIFont& font() const { return font_; }
  void setFont(const UIFont& font);
  const UIColor& textColor() const { return textColor_; }
  void setTextColor(const UIColor& color);
  const std::shared_ptr<UIView>& inputView() const { return inputView_; }
  void setInputView(std::shared_ptr<UIView> view) { inputView_ = std::move(view); }

  bool canBecomeFirstResponder() const override { return true; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void touchesEnded(const UITouch& touch) override;
  void draw(const CGRect& rect) override;

 private:
  std::string text_;
  std::optional<std::string> placeholder_;
  UIFont font_ = UIFont::systemFontOfSize(17);
  UIColor textColor_ = UIColor::blackColor();
  std::shared_ptr<UIView> inputView_;
};

}  // namespace platform
