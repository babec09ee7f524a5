#pragma once

#include <memory>
#include <optional>

#include "platform/ui/screens/Export.h"
#include "platform/ui/screens/UIInterfaceOrientation.h"

namespace platform {

class UINavigationController;
class UIViewController;

enum class UINavigationControllerOperation { none, push, pop };

// Runs a custom push or pop transition.
class PLATFORM_UI_SCREENS_EXPORT UIViewControllerAnimatedTransitioning {
 public:
  virtual ~UIViewControllerAnimatedTransitioning() = default;
  // Seconds.
  virtual double transitionDuration() const = 0;
};

// Drives a custom transition from a gesture.
class PLATFORM_UI_SCREENS_EXPORT UIViewControllerInteractiveTransitioning {
 public:
  virtual ~UIViewControllerInteractiveTransitioning() = default;
};

// Told of a navigation controller's transitions and asked for their details. The operations
// that answer say when they are not implemented: the orientation operations by an empty
// answer, the transition operations by a null one (the platform's own transition).
class PLATFORM_UI_SCREENS_EXPORT UINavigationControllerDelegate {
 public:
  virtual ~UINavigationControllerDelegate() = default;

  virtual void navigationControllerWillShowAnimated(UINavigationController&, UIViewController&,
                                                    bool) {}
  virtual void navigationControllerDidShowAnimated(UINavigationController&, UIViewController&,
                                                   bool) {}
  virtual std::optional<UIInterfaceOrientationMask>
  navigationControllerSupportedInterfaceOrientations(UINavigationController&) {
    return std::nullopt;
  }
  virtual std::optional<UIInterfaceOrientation>
  navigationControllerPreferredInterfaceOrientationForPresentation(UINavigationController&) {
    return std::nullopt;
  }
  virtual std::shared_ptr<UIViewControllerAnimatedTransitioning>
  navigationControllerAnimationControllerForFromTo(UINavigationController&,
                                                   UINavigationControllerOperation,
                                                   UIViewController&, UIViewController&) {
    return nullptr;
  }
  virtual std::shared_ptr<UIViewControllerInteractiveTransitioning>
  navigationControllerInteractionControllerFor(UINavigationController&,
                                               UIViewControllerAnimatedTransitioning&) {
    return nullptr;
  }
};

}  // namespace platform
