/*
 * Follows a finger that starts at a chosen window edge, from possible through began and changed to
 * ended, or to failed. The starting place and the delegate decide at touch down; the distance from
 * the edge and the delegate decide again before the pan begins. Both positions come from the
 * touch, so no finger data is kept here.
 */
#include "platform/ui/core/UIScreenEdgePanGestureRecognizer.h"

#include "platform/ui/core/UIWindow.h"

namespace platform {

namespace {

bool has(UIRectEdge edges, UIRectEdge edge) {
  return (static_cast<std::uint32_t>(edges) & static_cast<std::uint32_t>(edge)) != 0;
}

}  // namespace

void UIScreenEdgePanGestureRecognizer::touchesBegan(const UITouch& touch) {
  UIGestureRecognizer::touchesBegan(touch);
  const auto delegate = delegate_.lock();
  // The edge test comes first, so the delegate is not asked about touches that start elsewhere.
  if (!startsAtEdge(touch) || (delegate && !delegate->gestureRecognizerShouldReceive(*this, touch)))
    setState(State::failed);
}

void UIScreenEdgePanGestureRecognizer::touchesMoved(const UITouch& touch) {
  UIGestureRecognizer::touchesMoved(touch);
  if (state() == State::possible) {
    // Short or backward moves leave the state at possible, so a later move can still begin the
    // pan.
    if (movementFromEdge(touch) <= kMinimumMovement)
      return;
    const auto delegate = delegate_.lock();
    // Asked once the distance is reached; a refusal fails the gesture, and later moves then change
    // nothing.
    setState(!delegate || delegate->gestureRecognizerShouldBegin(*this) ? State::began
                                                                        : State::failed);
  } else if (state() == State::began || state() == State::changed) {
    setState(State::changed);
  }
}

void UIScreenEdgePanGestureRecognizer::touchesEnded(const UITouch& touch) {
  UIGestureRecognizer::touchesEnded(touch);
  setState(state() == State::began || state() == State::changed ? State::ended : State::failed);
}

bool UIScreenEdgePanGestureRecognizer::startsAtEdge(const UITouch& touch) const {
  const auto window = touch.window();
  if (!window)
    return false;
  const CGRect bounds = window->bounds();
  const CGPoint start = touch.startWindowLocation();
  // In a window 375 wide starting at 0, a touch at x = 355 is 20 from the right edge and counts,
  // one at 354 does not. With several edges set, being near one is enough.
  return (has(edges_, UIRectEdge::left) && start.x - bounds.minX() <= kEdgeWidth) ||
         (has(edges_, UIRectEdge::right) && bounds.maxX() - start.x <= kEdgeWidth) ||
         (has(edges_, UIRectEdge::top) && start.y - bounds.minY() <= kEdgeWidth) ||
         (has(edges_, UIRectEdge::bottom) && bounds.maxY() - start.y <= kEdgeWidth);
}

CGFloat UIScreenEdgePanGestureRecognizer::movementFromEdge(const UITouch& touch) const {
  const CGPoint from = touch.startWindowLocation();
  const CGPoint to = touch.windowLocation();
  // One edge sets the direction, tried in the order left, right, top, bottom. Movement towards
  // that edge comes out negative and so cannot reach the minimum.
  if (has(edges_, UIRectEdge::left))
    return to.x - from.x;
  if (has(edges_, UIRectEdge::right))
    return from.x - to.x;
  if (has(edges_, UIRectEdge::top))
    return to.y - from.y;
  return from.y - to.y;
}

}  // namespace platform
