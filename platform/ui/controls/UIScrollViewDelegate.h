#pragma once

namespace platform {

class UIScrollView;

// Told of scrolling; every operation is optional.
class UIScrollViewDelegate {
 public:
  virtual ~UIScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(UIScrollView&) {}
  virtual void scrollViewWillBeginDragging(UIScrollView&) {}
  virtual void scrollViewDidEndDragging(UIScrollView&, bool /*decelerate*/) {}
  virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
};

}  // namespace platform
