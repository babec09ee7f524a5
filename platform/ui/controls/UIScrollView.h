#pragma once

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/UIScrollViewDelegate.h"
#include "platform/ui/core/UIPanGestureRecognizer.h"
#include "platform/ui/core/UIView.h"

namespace platform {

// A view whose bounds origin, the content offset, moves under a dragging finger (its own pan
// recognizer, which takes the touch from the views inside once it begins). An axis scrolls
// when the content is larger than the view along it. Past the ends the content follows the
// finger when the view bounces and stops at the end otherwise; after the finger lifts it
// settles back within the ends and the deceleration ends on the next turn of the main run loop.
// Its content is clipped to its bounds.
class PLATFORM_UI_CONTROLS_EXPORT UIScrollView : public UIView {
 public:
  explicit UIScrollView(const CGRect& frame = {});

  CGPoint contentOffset() const { return bounds().origin; }
  void setContentOffset(CGPoint offset);
  // A wheel or touchpad: the content moves by `delta` (points of offset), within its ends.
  void scrollBy(CGSize delta);
  CGSize contentSize() const { return contentSize_; }
  void setContentSize(CGSize size) { contentSize_ = size; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  bool isScrollEnabled() const { return panGestureRecognizer_->isEnabled(); }
  void setScrollEnabled(bool enabled) { panGestureRecognizer_->setEnabled(enabled); }
  bool showsVerticalScrollIndicator() const { return showsVerticalScrollIndicator_; }
  void setShowsVerticalScrollIndicator(bool shows) { showsVerticalScrollIndicator_ = shows; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  const std::shared_ptr<UIPanGestureRecognizer>& panGestureRecognizer() const {
    return panGestureRecognizer_;
  }

  std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const { return delegate_.lock(); }
  void setScrollDelegate(std::weak_ptr<UIScrollViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

 private:
  void handlePan(const UIPanGestureRecognizer& pan);
  CGPoint maxOffset() const;
  CGPoint settled(CGPoint offset) const;
  void endDragging();

  std::shared_ptr<UIPanGestureRecognizer> panGestureRecognizer_;
  CGSize contentSize_;
  bool bounces_ = true;
  bool showsVerticalScrollIndicator_ = true;
  bool dragging_ = false;
  bool decelerating_ = false;
  CGPoint dragStartOffset_;
  std::weak_ptr<UIScrollViewDelegate> delegate_;
};

}  // namespace platform
