#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/ui/core/UIScreenEdgePanGestureRecognizer.h"
#include "platform/ui/screens/Export.h"
#include "platform/ui/screens/UINavigationBar.h"
#include "platform/ui/screens/UINavigationControllerDelegate.h"
#include "platform/ui/screens/UIViewController.h"

namespace platform {

// A stack of screens under a navigation bar. Pushing and popping tell the screens and the
// delegate: "will show" and the will-appear calls at once, "did show" and the did-appear calls
// when the transition ends (after kTransitionDuration on the main run loop when animated, at
// once otherwise). A left-edge swipe pops the top screen; while it lasts the top screen
// follows the finger over the one below.
class PLATFORM_UI_SCREENS_EXPORT UINavigationController : public UIViewController {
 public:
  using Stack = std::vector<std::shared_ptr<UIViewController>>;
  using NavigationBarFactory = std::function<std::shared_ptr<UINavigationBar>()>;
  using ToolbarFactory = std::function<std::shared_ptr<UIView>()>;

  // Seconds.
  static constexpr double kTransitionDuration = 0.35;

  UINavigationController();
  // Empty factories give the standard bar and no toolbar.
  UINavigationController(const NavigationBarFactory& navigationBarClass,
                         const ToolbarFactory& toolbarClass);
  explicit UINavigationController(std::shared_ptr<UIViewController> rootViewController);
  UINavigationController(std::optional<std::string> nibName,
                         const std::optional<std::string>& bundle);
  explicit UINavigationController(const NSCoder& coder);
  ~UINavigationController() override;

  const Stack& viewControllers() const { return stack_; }
  void setViewControllers(Stack controllers);
  std::shared_ptr<UIViewController> topViewController() const;
  // The top screen, or what it presented.
  std::shared_ptr<UIViewController> visibleViewController() const;

  // A screen already on the stack is not pushed again.
  virtual void pushViewController(const std::shared_ptr<UIViewController>& controller,
                                  bool animated);
  // Returns the popped screen; a stack of one screen is left unchanged and gives none.
  virtual std::shared_ptr<UIViewController> popViewController(bool animated);

  const std::shared_ptr<UINavigationBar>& navigationBar() const { return navigationBar_; }
  const std::shared_ptr<UIView>& toolbar() const { return toolbar_; }
  bool isNavigationBarHidden() const { return navigationBar_->isHidden(); }
  void setNavigationBarHidden(bool hidden, bool animated);
  // Whether the latest change of the bar's visibility was asked for animated.
  bool lastNavigationBarChangeAnimated() const { return lastBarChangeAnimated_; }

  virtual std::shared_ptr<UINavigationControllerDelegate> delegate() const {
    return delegate_.lock();
  }
  // Held weakly.
  virtual void setDelegate(std::weak_ptr<UINavigationControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The back swipe, made with the view.
  const std::shared_ptr<UIScreenEdgePanGestureRecognizer>& interactivePopGestureRecognizer() const {
    return popGesture_;
  }

  // The top screen's answers.
  UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
  UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  void adopt(UIViewController& controller);
  void release(UIViewController& controller);
  void layOutBar();
  // The bar below the window's status bar and the screens on show, each under the bar or
  // reaching under it as its extended-layout edges say.
  void layOutContent();
  CGRect contentFrame(const UIViewController& controller) const;
  // The transition's look at `p` (0: `top` covers the view; 1: `top` has gone off to the right,
  // `below` shows in full): `below` a little to the left and dimmed, `top` with its shadow.
  void showSlide(UIView& top, UIView& below, CGFloat p);
  // Moves from `from` to `to` over `duration`, a frame at a time on the main run loop; then
  // `done`.
  void slide(std::shared_ptr<UIView> top, std::shared_ptr<UIView> below, CGFloat from, CGFloat to,
             double duration, std::function<void()> done);
  void stepSlide();
  void endSlide();
  // Shows `to` in place of `from` (absent for the first screen).
  void transition(const std::shared_ptr<UIViewController>& from,
                  const std::shared_ptr<UIViewController>& to,
                  UINavigationControllerOperation operation, bool animated, bool interactive);
  void handlePopGesture(UIGestureRecognizer& gesture);
  void followSwipe(CGFloat x);
  void endSwipe();

  Stack stack_;
  std::shared_ptr<UINavigationBar> navigationBar_;
  std::shared_ptr<UIView> toolbar_;
  std::shared_ptr<UIScreenEdgePanGestureRecognizer> popGesture_;
  std::weak_ptr<UINavigationControllerDelegate> delegate_;
  bool lastBarChangeAnimated_ = false;
  struct Slide {
    std::shared_ptr<UIView> top;
    std::shared_ptr<UIView> below;
    CGFloat from = 0;
    CGFloat to = 0;
    TimePoint start;
    double duration = 0;
    std::function<void()> done;
  };
  std::optional<Slide> slide_;
  // Over the screen below while a transition shows it.
  std::shared_ptr<UIView> dimming_;
  bool popIsInteractive_ = false;
};

}  // namespace platform
