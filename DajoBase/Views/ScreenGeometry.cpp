/*
 * Answers each call from a function-local static that the first call fills.
 */
#include "DajoBase/Views/ScreenGeometry.h"

#include "platform/ui/core/UIApplication.h"
#include "platform/ui/core/UIScreen.h"

namespace dajo {

platform::CGFloat screenWidth() {
  static const platform::CGFloat width = platform::UIScreen::mainScreen().bounds().size.width;
  return width;
}

platform::CGFloat screenHeight() {
  static const platform::CGFloat height = platform::UIScreen::mainScreen().bounds().size.height;
  return height;
}

std::shared_ptr<platform::UIWindow> mainWindow() {
  // The lambda runs once. The static then shares ownership, so the window outlives its removal
  // from the application.
  static const std::shared_ptr<platform::UIWindow> window = [] {
    if (auto key = platform::UIApplication::sharedApplication().keyWindow())
      return key;
    return std::make_shared<platform::UIWindow>();
  }();
  return window;
}

}  // namespace dajo
