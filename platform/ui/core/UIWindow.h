#pragma once

#include <optional>
#include <string>

#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIEdgeInsets.h"
#include "platform/ui/core/UIKeyInput.h"
#include "platform/ui/core/UIView.h"
#include "platform/ui/core/UIWindowHost.h"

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

  // The host that shows this window on a screen; null (the default) leaves it headless. Not
  // owned: the host clears itself before it goes. A new host has the whole window to paint.
  UIWindowHost* host() const { return host_; }
  void setHost(UIWindowHost* host);
  // Marks `rect` (window coordinates) to be painted again.
  void setNeedsDisplayInRect(const CGRect& rect);
  // Tells the host that layout or painting is pending, once until the next update.
  void setNeedsUpdate();
  // For the host, at its frame: does the pending layout and drawing, then gives the area to
  // paint again (window coordinates, within the bounds; empty when nothing changed) and
  // forgets it.
  CGRect updateForHost();

  // Typed text and keys go to the first responder, or to its input view when that view takes
  // key input itself (an on-screen keyboard), as if its keys were pressed. Nothing happens
  // without a first responder that takes key input.
  void insertText(const std::string& text);
  void deleteBackward();
  void insertNewline();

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
  UIKeyInput* keyInput() const;

  std::shared_ptr<UIView> rootView_;
  std::shared_ptr<const void> rootViewOwner_;
  UIEdgeInsets safeAreaInsets_;
  std::optional<ActiveTouch> active_;
  UIWindowHost* host_ = nullptr;
  CGRect damage_;
  bool updateRequested_ = false;
};

}  // namespace platform
