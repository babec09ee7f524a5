#pragma once

#include <memory>

#include "platform/ui/core/CGPoint.h"
#include "platform/ui/core/Export.h"

namespace platform {

class UIView;
class UIWindow;

// One finger on the screen, located in its window's coordinates.
class PLATFORM_UI_CORE_EXPORT UITouch {
 public:
  UITouch(std::weak_ptr<UIWindow> window, std::weak_ptr<UIView> view, CGPoint location)
      : window_(std::move(window)),
        view_(std::move(view)),
        location_(location),
        previous_(location),
        start_(location) {}

  std::shared_ptr<UIWindow> window() const { return window_.lock(); }
  // The view the touch began in.
  std::shared_ptr<UIView> view() const { return view_.lock(); }
  // In `view`'s coordinates, or the window's when `view` is null.
  CGPoint locationInView(const UIView* view) const;
  CGPoint previousLocationInView(const UIView* view) const;
  CGPoint windowLocation() const { return location_; }
  CGPoint startWindowLocation() const { return start_; }

  void moveTo(CGPoint location) {
    previous_ = location_;
    location_ = location;
  }

 private:
  std::weak_ptr<UIWindow> window_;
  std::weak_ptr<UIView> view_;
  CGPoint location_;
  CGPoint previous_;
  CGPoint start_;
};

}  // namespace platform
