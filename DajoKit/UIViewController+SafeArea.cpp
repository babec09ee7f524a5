/*
 * Finds a window for the controller and returns its top safe-area inset.
 */
#include "DajoKit/UIViewController+SafeArea.h"
#include "platform/ui/core/UIApplication.h"
#include "platform/ui/core/UIWindow.h"

namespace dajokit {

platform::CGFloat topSafeHeight(const platform::UIViewController& controller) {
  std::shared_ptr<platform::UIWindow> window;
  if (const auto& view = controller.loadedView())
    window = view->window();
  // Covers both a controller that gave no view and a view that is in no window.
  if (!window)
    window = platform::UIApplication::sharedApplication().keyWindow();
  return window ? window->safeAreaInsets().top : 0;
}

}  // namespace dajokit
