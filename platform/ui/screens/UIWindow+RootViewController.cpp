/*
 * Hands the window a view together with its controller, or two nulls.
 */
#include "platform/ui/screens/UIWindow+RootViewController.h"

namespace platform {

void setRootViewController(UIWindow& window, const std::shared_ptr<UIViewController>& controller) {
  window.setRootView(controller ? controller->view() : nullptr, controller);
}

}  // namespace platform
