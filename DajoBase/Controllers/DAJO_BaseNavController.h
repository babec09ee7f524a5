/*
 * Joins three platform roles in one object: the navigation controller, its delegate and the
 * delegate of its back-swipe gesture. The object must be owned by a shared_ptr when its view
 * loads, because the delegate links are made from that ownership. Its own state is a push flag and
 * a weak link to the app's delegate, both reached through virtual accessors, so a subclass that
 * overrides them changes what the callbacks see.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "DajoBase/Export.h"
#include "platform/ui/core/UIGestureRecognizerDelegate.h"
#include "platform/ui/screens/UINavigationController.h"

namespace dajo {

// The app's navigation controller. It is its own navigation delegate, so that the back swipe
// keeps working, and passes every navigation event on to the delegate the app sets, which it
// holds weakly. The back swipe starts only with a screen to go back to and no push under way.
class DAJOBASE_EXPORT DAJO_BaseNavController : public platform::UINavigationController,
                                               public platform::UINavigationControllerDelegate,
                                               public platform::UIGestureRecognizerDelegate {
 public:
  DAJO_BaseNavController(const NavigationBarFactory& navigationBarClass,
                         const ToolbarFactory& toolbarClass);
  explicit DAJO_BaseNavController(std::shared_ptr<platform::UIViewController> rootViewController);
  DAJO_BaseNavController(std::optional<std::string> nibName,
                         const std::optional<std::string>& bundle);
  explicit DAJO_BaseNavController(const platform::NSCoder& coder);

  // Read when the edge swipe asks to begin; true from the start of a push until a screen is
  // reported as shown.
  virtual bool isPushingViewController() const { return isPushingViewController_; }
  virtual void setIsPushingViewController(bool pushing) { isPushingViewController_ = pushing; }
  // Gives null both when no delegate was set and when the one set has been destroyed, so callers
  // test the result on each use.
  virtual std::shared_ptr<platform::UINavigationControllerDelegate> externalDelegate() const {
    return externalDelegate_.lock();
  }
  // Changes only where events are forwarded; the delegate installed in the platform is left alone.
  virtual void setExternalDelegate(std::weak_ptr<platform::UINavigationControllerDelegate> d) {
    externalDelegate_ = std::move(d);
  }

  // Reads the delegate actually installed: this controller once the view has loaded.
  std::shared_ptr<platform::UINavigationControllerDelegate> delegate() const override;
  // Another object becomes the external delegate; this controller stays installed.
  void setDelegate(std::weak_ptr<platform::UINavigationControllerDelegate> delegate) override;

  // Installs the controller as its own delegate, so an override has to call this one or forwarding
  // and the swipe rule do not take effect.
  void viewDidLoad() override;
  // Marks the push as under way before handing over to the platform.
  void pushViewController(const std::shared_ptr<platform::UIViewController>& controller,
                          bool animated) override;

  bool gestureRecognizerShouldBegin(platform::UIGestureRecognizer& gesture) override;
  bool gestureRecognizerShouldReceive(platform::UIGestureRecognizer& gesture,
                                      const platform::UITouch& touch) override;
  bool gestureRecognizerShouldReceive(platform::UIGestureRecognizer& gesture,
                                      const platform::UIPress& press) override;

  void navigationControllerWillShowAnimated(platform::UINavigationController& navigationController,
                                            platform::UIViewController& viewController,
                                            bool animated) override;
  // Besides forwarding, this ends the push state, so an override that skips it leaves the back
  // swipe blocked after a push.
  void navigationControllerDidShowAnimated(platform::UINavigationController& navigationController,
                                           platform::UIViewController& viewController,
                                           bool animated) override;
  // An empty answer from the external delegate is replaced by a fallback, so this implementation
  // returns a value in every case.
  std::optional<platform::UIInterfaceOrientationMask>
  navigationControllerSupportedInterfaceOrientations(
      platform::UINavigationController& navigationController) override;
  std::optional<platform::UIInterfaceOrientation>
  navigationControllerPreferredInterfaceOrientationForPresentation(
      platform::UINavigationController& navigationController) override;
  std::shared_ptr<platform::UIViewControllerAnimatedTransitioning>
  navigationControllerAnimationControllerForFromTo(
      platform::UINavigationController& navigationController,
      platform::UINavigationControllerOperation operation, platform::UIViewController& fromVC,
      platform::UIViewController& toVC) override;
  std::shared_ptr<platform::UIViewControllerInteractiveTransitioning>
  navigationControllerInteractionControllerFor(
      platform::UINavigationController& navigationController,
      platform::UIViewControllerAnimatedTransitioning& animationController) override;

 private:
  bool isPushingViewController_ = false;
  // Weak, so the app's delegate may own this controller without forming an ownership cycle.
  std::weak_ptr<platform::UINavigationControllerDelegate> externalDelegate_;
};

}  // namespace dajo
