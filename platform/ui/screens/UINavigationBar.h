#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/core/UIView.h"
#include "platform/ui/screens/Export.h"
#include "platform/ui/screens/UIBarButtonItem.h"

namespace platform {

class UIViewController;

// The bar along the top of a navigation controller's view, below the status bar. It shows the
// navigation item of the screen on top: the title in the middle, the left and right bar buttons
// at the sides, and a back button ("<" and "返回") for a pushed screen without left buttons.
// Its background reaches up behind the status bar. A tap on a button runs it.
class PLATFORM_UI_SCREENS_EXPORT UINavigationBar : public UIView {
 public:
  static constexpr CGFloat kHeight = 44;

  explicit UINavigationBar(const CGRect& frame = {});

  // Set by the navigation controller; the bar draws again whenever the screen's item changes.
  void showItemOf(const std::shared_ptr<UIViewController>& controller);

  // The height of the status bar above the bar, which the bar's background covers too.
  void setStatusBarHeight(CGFloat height);
  void setBackgroundColor(std::optional<UIColor> color) override;

  void draw(const CGRect& rect) override;
  void touchesEnded(const UITouch& touch) override;

  static constexpr const char* kBackTitle = "返回";

 private:
  struct Placed {
    std::shared_ptr<UIBarButtonItem> item;  // null for the back button
    CGRect frame;
  };
  // Where the buttons of the shown screen go; the back button when the screen has one.
  std::vector<Placed> placeItems(const CGRect& bar) const;
  bool showsBackButton() const;

  std::weak_ptr<UIViewController> shown_;
  std::shared_ptr<UIView> backdrop_;
};

}  // namespace platform
