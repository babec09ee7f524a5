#pragma once

#include <optional>
#include <string>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/NSTextAlignment.h"
#include "platform/ui/core/UIFont.h"
#include "platform/ui/core/UIView.h"

namespace platform {

// Static text. Not interactive by default, so touches fall through to what lies below.
class PLATFORM_UI_CORE_EXPORT UILabel : public UIView {
 public:
  explicit UILabel(const CGRect& frame = {});

  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text);
  const UIFont& font() const { return font_; }
  void setFont(const UIFont& font);
  const UIColor& textColor() const { return textColor_; }
  void setTextColor(const UIColor& color);
  NSTextAlignment textAlignment() const { return textAlignment_; }
  void setTextAlignment(NSTextAlignment alignment);
  // 0 means as many lines as the text needs.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);

  void draw(const CGRect& rect) override;

 private:
  std::optional<std::string> text_;
  UIFont font_ = UIFont::systemFontOfSize(17);
  UIColor textColor_ = UIColor::blackColor();
  NSTextAlignment textAlignment_ = NSTextAlignment::natural;
  int numberOfLines_ = 1;
};

}  // namespace platform
