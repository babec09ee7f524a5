/*
 * Moves the bounds origin in answer to pans and wheel steps, and tells the delegate. A pan notes
 * its starting offset and works out each later offset from it; lifting the finger posts a block to
 * the main run loop that brings the offset back within the ends and finishes the deceleration. A
 * new drag clears decelerating_, and a block that finds it clear does nothing.
 */
#include "platform/ui/controls/UIScrollView.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace platform {

UIScrollView::UIScrollView(const CGRect& frame)
    : UIView(frame),
      panGestureRecognizer_(
          std::make_shared<UIPanGestureRecognizer>(lifetime(), [this](UIGestureRecognizer& sender) {
            handlePan(static_cast<UIPanGestureRecognizer&>(sender));
          })) {
  addGestureRecognizer(panGestureRecognizer_);
  setClipsToBounds(true);
}

void UIScrollView::setContentOffset(CGPoint offset) {
  // An unchanged offset sends no scrollViewDidScroll, for instance when settling a view already
  // within its ends.
  if (offset == contentOffset())
    return;
  setBounds({offset, bounds().size});
  if (auto delegate = scrollDelegate())
    delegate->scrollViewDidScroll(*this);
}

void UIScrollView::scrollBy(CGSize delta) {
  const CGPoint offset = contentOffset();
  setContentOffset(settled({offset.x + delta.width, offset.y + delta.height}));
}

CGPoint UIScrollView::maxOffset() const {
  // Content 1000 high in a view 600 high gives 400. Shorter content gives 0, not a negative
  // number, which std::clamp in settled needs as its upper bound.
  return {std::max<CGFloat>(0, contentSize_.width - bounds().size.width),
          std::max<CGFloat>(0, contentSize_.height - bounds().size.height)};
}

CGPoint UIScrollView::settled(CGPoint offset) const {
  const CGPoint most = maxOffset();
  return {std::clamp<CGFloat>(offset.x, 0, most.x), std::clamp<CGFloat>(offset.y, 0, most.y)};
}

void UIScrollView::handlePan(const UIPanGestureRecognizer& pan) {
  using State = UIGestureRecognizer::State;
  // Keeps the view alive to the end of the call, even if a delegate releases it.
  const auto keep = weak_from_this().lock();
  switch (pan.state()) {
    case State::began:
      dragging_ = true;
      decelerating_ = false;
      dragStartOffset_ = contentOffset();
      if (auto delegate = scrollDelegate())
        delegate->scrollViewWillBeginDragging(*this);
      // Falls through so that the translation present when the pan begins is applied at once.
      [[fallthrough]];
    case State::changed: {
      const CGPoint most = maxOffset();
      // The translation counts from the start of the pan, so it is taken from the starting offset:
      // a finger 30 points up from offset 100 gives 130.
      CGPoint offset = dragStartOffset_;
      if (most.x > 0)
        offset.x -= pan.translation().x;
      if (most.y > 0)
        offset.y -= pan.translation().y;
      setContentOffset(bounces_ ? offset : settled(offset));
      break;
    }
    case State::ended:
    case State::cancelled:
      if (dragging_)
        endDragging();
      break;
    case State::possible:
    case State::failed:
      break;
  }
}

void UIScrollView::endDragging() {
  dragging_ = false;
  decelerating_ = true;
  if (auto delegate = scrollDelegate())
    delegate->scrollViewDidEndDragging(*this, true);
  RunLoop::main().post([weak = weak_from_this()] {
    const auto view = std::static_pointer_cast<UIScrollView>(weak.lock());
    if (!view || !view->decelerating_)
      return;
    // Moves before clearing decelerating_, so the delegate still sees the view decelerating during
    // this last scroll.
    view->setContentOffset(view->settled(view->contentOffset()));
    view->decelerating_ = false;
    if (auto delegate = view->scrollDelegate())
      delegate->scrollViewDidEndDecelerating(*view);
  });
}

}  // namespace platform
