#pragma once

#include <optional>

#include "platform/ui/controls/Export.h"
#include "platform/ui/core/UIView.h"

namespace platform {

enum class UIProgressViewStyle { defaultStyle, bar };

// A thin bar filled in proportion to its progress.
class PLATFORM_UI_CONTROLS_EXPORT UIProgressView : public UIView {
 public:
  explicit UIProgressView(UIProgressViewStyle style = UIProgressViewStyle::defaultStyle)
      : style_(style) {}

  UIProgressViewStyle progressViewStyle() const { return style_; }
  float progress() const { return progress_; }
  // Clamped to 0 to 1.
  void setProgress(float progress, bool animated);
  const std::optional<UIColor>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<UIColor> color);

  // The track across the bounds, filled from the left in the tint colour.
  void draw(const CGRect& rect) override;

 private:
  UIProgressViewStyle style_;
  float progress_ = 0;
  std::optional<UIColor> tintColor_;
};

}  // namespace platform
