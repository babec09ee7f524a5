#pragma once

#include <mutex>

#include "platform/ui/core/CGRect.h"
#include "platform/ui/core/Export.h"

namespace platform {

// The device's screen. Its bounds start as a 375 x 667 point portrait phone screen and can be
// set, for tests and for a tool that renders to another size. Safe to read from any thread.
class PLATFORM_UI_CORE_EXPORT UIScreen {
 public:
  static UIScreen& mainScreen();

  CGRect bounds() const;
  void setBounds(const CGRect& bounds);
  CGFloat scale() const;
  void setScale(CGFloat scale);

 private:
  mutable std::mutex mutex_;
  CGRect bounds_{0, 0, 375, 667};
  CGFloat scale_ = 2;
};

}  // namespace platform
