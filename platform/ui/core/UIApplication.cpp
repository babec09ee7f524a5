/*
 * Keeps one process-wide object whose key window is read and replaced under a mutex; a reader gets
 * its own shared reference, which stays valid after a later replacement.
 */
#include "platform/ui/core/UIApplication.h"

namespace platform {

UIApplication& UIApplication::sharedApplication() {
  static UIApplication application;
  return application;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
  std::lock_guard lock(mutex_);
  return keyWindow_;
}

void UIApplication::setKeyWindow(std::shared_ptr<UIWindow> window) {
  std::lock_guard lock(mutex_);
  keyWindow_ = std::move(window);
}

}  // namespace platform
