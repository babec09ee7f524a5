#pragma once

#include <memory>

#include "platform/ui/core/UIView.h"
#include "platform/ui/screens/Export.h"

namespace platform {

class UIViewController;

// The bar along the top of a navigation controller's view. It shows the navigation item of
// the screen on top: the title in the middle, the left and right bar buttons at the sides.
class PLATFORM_UI_SCREENS_EXPORT UINavigationBar : public UIView {
 public:
  static constexpr CGFloat kHeight = 44;

  explicit UINavigationBar(const CGRect& frame = {});

  // Set by the navigation controller; the bar draws again whenever the screen's item changes.
  void showItemOf(const std::shared_ptr<UIViewController>& controller);

  void draw(const CGRect& rect) override;

 private:
  std::weak_ptr<UIViewController> shown_;
};

}  // namespace platform
