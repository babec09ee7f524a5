#pragma once

#include "platform/ui/UIView.h"

namespace platform {

// The bar along the top of a navigation controller's view.
class UINavigationBar : public UIView {
 public:
  static constexpr CGFloat kHeight = 44;

  using UIView::UIView;
};

}  // namespace platform
