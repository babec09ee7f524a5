#pragma once

#include "platform/ui/controls/Export.h"

namespace platform {

class UIScrollView;

// Told of scrolling; every operation is optional.
class PLATFORM_UI_CONTROLS_EXPORT UIScrollViewDelegate {
 public:
  virtual ~UIScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(UIScrollView&) {}
  virtual void scrollViewWillBeginDragging(UIScrollView&) {}
  virtual void scrollViewDidEndDragging(UIScrollView&, bool /*decelerate*/) {}
  virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
};

}  // namespace platform
