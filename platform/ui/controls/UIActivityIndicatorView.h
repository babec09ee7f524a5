#pragma once

#include "platform/ui/controls/Export.h"
#include "platform/ui/core/UIView.h"

namespace platform {

// A spinning wheel that shows that work is under way, in the tint colour.
class PLATFORM_UI_CONTROLS_EXPORT UIActivityIndicatorView : public UIView {
 public:
  static constexpr CGFloat kSize = 37;

  UIActivityIndicatorView() : UIView({0, 0, kSize, kSize}) {}

  bool isAnimating() const { return animating_; }
  void startAnimating() { animating_ = true; }
  void stopAnimating() { animating_ = false; }

  void draw(const CGRect& rect) override;

 private:
  bool animating_ = false;
};

}  // namespace platform
