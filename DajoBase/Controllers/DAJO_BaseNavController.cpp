/*
 * Places this controller between the platform and the delegate the app sets. viewDidLoad installs
 * it as navigation delegate and as delegate of the back-swipe gesture; from then on setDelegate
 * diverts other objects to the external slot. Navigation callbacks arrive here first and are
 * forwarded, or answered with a fallback when there is no external delegate. A push raises a flag
 * that the did-show callback lowers, and the back swipe is refused in between.
 */
#include "DajoBase/Controllers/DAJO_BaseNavController.h"

#include <iostream>

#include "platform/foundation/Description.h"

namespace dajo {

using platform::UIGestureRecognizer;
using platform::UINavigationController;
using platform::UINavigationControllerDelegate;
using platform::UIViewController;

DAJO_BaseNavController::DAJO_BaseNavController(const NavigationBarFactory& navigationBarClass,
                                               const ToolbarFactory& toolbarClass)
    : UINavigationController(navigationBarClass, toolbarClass) {}

DAJO_BaseNavController::DAJO_BaseNavController(std::shared_ptr<UIViewController> rootViewController)
    : UINavigationController(std::move(rootViewController)) {}

DAJO_BaseNavController::DAJO_BaseNavController(std::optional<std::string> nibName,
                                               const std::optional<std::string>& bundle)
    : UINavigationController(std::move(nibName), bundle) {}

DAJO_BaseNavController::DAJO_BaseNavController(const platform::NSCoder& coder)
    : UINavigationController(coder) {}

std::shared_ptr<UINavigationControllerDelegate> DAJO_BaseNavController::delegate() const {
  return UINavigationController::delegate();
}

// Installs the new delegate first, then looks at what the base reports. If that is a controller of
// this class, as in the call from viewDidLoad, it stays. Otherwise the newcomer becomes the
// external delegate and the previous one is put back. A delegate set before the view loads is
// therefore kept as external and gets events once viewDidLoad has run. An empty pointer clears the
// external delegate in the same way.
void DAJO_BaseNavController::setDelegate(std::weak_ptr<UINavigationControllerDelegate> delegate) {
  const auto old = UINavigationController::delegate();
  UINavigationController::setDelegate(delegate);
  if (dynamic_cast<DAJO_BaseNavController*>(UINavigationController::delegate().get()))
    return;
  setExternalDelegate(std::move(delegate));
  UINavigationController::setDelegate(old);
}

void DAJO_BaseNavController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  // Delegates are weak references, so they need the controller's shared ownership.
  const auto self = weak_from_this().lock();
  if (!self)
    return;
  // The aliasing pointer shares ownership with self but points at the delegate base, so the weak
  // reference lasts as long as the controller.
  setDelegate(std::shared_ptr<UINavigationControllerDelegate>(self, this));
  if (const auto& gesture = interactivePopGestureRecognizer())
    gesture->setDelegate(std::shared_ptr<platform::UIGestureRecognizerDelegate>(self, this));
}

void DAJO_BaseNavController::pushViewController(const std::shared_ptr<UIViewController>& controller,
                                                bool animated) {
  // Raised before the base call, so a did-show callback arriving during that call can still lower
  // it; raised afterwards, it would stay set.
  setIsPushingViewController(true);
  UINavigationController::pushViewController(controller, animated);
}

bool DAJO_BaseNavController::gestureRecognizerShouldBegin(UIGestureRecognizer& gesture) {
  std::cout << platform::describeObject(gesture) << std::endl;
  // Only the screen-edge pan is restricted; other gestures may begin at once.
  if (!dynamic_cast<platform::UIScreenEdgePanGestureRecognizer*>(&gesture))
    return true;
  // With one controller on the stack there is nothing to pop; with two or more the push flag
  // decides.
  if (viewControllers().size() < 2)
    return false;
  return !isPushingViewController();
}

bool DAJO_BaseNavController::gestureRecognizerShouldReceive(UIGestureRecognizer&,
                                                            const platform::UITouch&) {
  return true;
}

bool DAJO_BaseNavController::gestureRecognizerShouldReceive(UIGestureRecognizer&,
                                                            const platform::UIPress&) {
  return true;
}

void DAJO_BaseNavController::navigationControllerWillShowAnimated(
    UINavigationController& navigationController, UIViewController& viewController, bool animated) {
  // The locked pointer keeps the external delegate alive for the whole call.
  if (const auto external = externalDelegate())
    external->navigationControllerWillShowAnimated(navigationController, viewController, animated);
}

void DAJO_BaseNavController::navigationControllerDidShowAnimated(
    UINavigationController& navigationController, UIViewController& viewController, bool animated) {
  // Lowered before forwarding: if the external delegate pushes another screen from this callback,
  // the flag raised by that push is not wiped out.
  setIsPushingViewController(false);
  if (const auto external = externalDelegate())
    external->navigationControllerDidShowAnimated(navigationController, viewController, animated);
}

// Asks in turn the external delegate, the visible screen, and finally allows all orientations. An
// external delegate that returns no value counts as having no opinion, so the visible screen is
// asked next.
std::optional<platform::UIInterfaceOrientationMask>
DAJO_BaseNavController::navigationControllerSupportedInterfaceOrientations(
    UINavigationController& navigationController) {
  if (const auto external = externalDelegate()) {
    if (auto answer =
            external->navigationControllerSupportedInterfaceOrientations(navigationController))
      return answer;
  }
  if (const auto visible = visibleViewController())
    return visible->supportedInterfaceOrientations();
  return platform::UIInterfaceOrientationMask::all;
}

std::optional<platform::UIInterfaceOrientation>
DAJO_BaseNavController::navigationControllerPreferredInterfaceOrientationForPresentation(
    UINavigationController& navigationController) {
  if (const auto external = externalDelegate()) {
    if (auto answer = external->navigationControllerPreferredInterfaceOrientationForPresentation(
            navigationController))
      return answer;
  }
  // Unlike the supported mask, the fallback here is this controller's own preference, not that of
  // the visible screen.
  return preferredInterfaceOrientationForPresentation();
}

std::shared_ptr<platform::UIViewControllerAnimatedTransitioning>
DAJO_BaseNavController::navigationControllerAnimationControllerForFromTo(
    UINavigationController& navigationController,
    platform::UINavigationControllerOperation operation, UIViewController& fromVC,
    UIViewController& toVC) {
  // The external answer is returned as it is, even when null; as in UIKit, null means no custom
  // animation.
  if (const auto external = externalDelegate())
    return external->navigationControllerAnimationControllerForFromTo(navigationController,
                                                                      operation, fromVC, toVC);
  return nullptr;
}

std::shared_ptr<platform::UIViewControllerInteractiveTransitioning>
DAJO_BaseNavController::navigationControllerInteractionControllerFor(
    UINavigationController& navigationController,
    platform::UIViewControllerAnimatedTransitioning& animationController) {
  if (const auto external = externalDelegate())
    return external->navigationControllerInteractionControllerFor(navigationController,
                                                                  animationController);
  return nullptr;
}

}  // namespace dajo
