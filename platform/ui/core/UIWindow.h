#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIEdgeInsets.h"
#include "platform/ui/core/UIView.h"

namespace platform {

// The root of a view tree on screen. Tests and tools inject one finger's touches here, in
// window coordinates; they reach views through hit testing, gesture recognizers first.
class PLATFORM_UI_CORE_EXPORT UIWindow : public UIView {
 public:
  // A window covering the main screen.
  UIWindow();
  explicit UIWindow(const CGRect& frame);

  void makeKeyAndVisible();
  bool isKeyWindow() const;

  // Shows `view` over the whole window in place of the root view before it; null shows none.
  // `owner`, the object the view belongs to (its screen), lives as long as the view is shown.
  void setRootView(std::shared_ptr<UIView> view, std::shared_ptr<const void> owner = nullptr);

  // The margins that content must keep clear of (status bar, rounded corners).
  UIEdgeInsets safeAreaInsets() const { return safeAreaInsets_; }
  void setSafeAreaInsets(const UIEdgeInsets& insets) { safeAreaInsets_ = insets; }

  void touchBegan(CGPoint location);
  void touchMoved(CGPoint location);
  void touchEnded(CGPoint location);
  // Down and up at one point.
  void tap(CGPoint location);
  // Down at `from`, moves in `steps` equal moves to `to`, up there.
  void drag(CGPoint from, CGPoint to, int steps = 4);

 private:
  struct ActiveTouch {
    std::shared_ptr<UIView> view;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
    UITouch touch;
    bool cancelledForView = false;
  };

  void cancelForViewIfRecognised();

  std::shared_ptr<UIView> rootView_;
  std::shared_ptr<const void> rootViewOwner_;
  UIEdgeInsets safeAreaInsets_;
  std::optional<ActiveTouch> active_;
};

}  // namespace platform
