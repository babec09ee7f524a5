#pragma once

#include <memory>
#include <mutex>

#include "platform/ui/core/Export.h"

namespace platform {

class UIWindow;

// The process's application object. It keeps its key window alive. Safe to read from any
// thread.
class PLATFORM_UI_CORE_EXPORT UIApplication {
 public:
  static UIApplication& sharedApplication();

  std::shared_ptr<UIWindow> keyWindow() const;
  // Used by UIWindow::makeKeyAndVisible; null clears it.
  void setKeyWindow(std::shared_ptr<UIWindow> window);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<UIWindow> keyWindow_;
};

}  // namespace platform
