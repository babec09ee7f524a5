/*
 * Follows one touch from begin to end or cancel and reports it as control events. A touch that
 * begins while the control is enabled starts tracking, and the later handlers return at once
 * unless tracking is on. The highlight follows whether the finger is inside the bounds.
 */
#include "platform/ui/core/UIControl.h"

namespace platform {

void UIControl::addTarget(std::weak_ptr<void> target, Action action, UIControlEvents events) {
  targets_.push_back({std::move(target), std::move(action), events});
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
  // Keeps a shared control alive through the loop, even if an action drops the last outside
  // reference to it.
  const auto keep = weak_from_this().lock();
  // A copy, so an action may call addTarget without invalidating the iteration; targets added that
  // way wait for the next event.
  const auto targets = targets_;
  for (const auto& entry : targets) {
    if (!intersects(entry.events, events))
      continue;
    if (const auto target = entry.target.lock())
      entry.action(*this);
  }
}

void UIControl::touchesBegan(const UITouch&) {
  if (!enabled_)
    return;
  tracking_ = true;
  touchInside_ = true;
  setHighlighted(true);
  sendActionsForControlEvents(UIControlEvents::touchDown);
}

void UIControl::touchesMoved(const UITouch& touch) {
  if (!tracking_)
    return;
  const bool inside = pointInside(touch.locationInView(this));
  // Enter and exit are sent only on the move that crosses the edge, before the drag event. Leaving
  // sends touchDragExit then touchDragOutside; further moves outside send touchDragOutside alone.
  const bool crossed = inside != touchInside_;
  touchInside_ = inside;
  setHighlighted(inside);
  if (crossed) {
    sendActionsForControlEvents(inside ? UIControlEvents::touchDragEnter
                                       : UIControlEvents::touchDragExit);
  }
  sendActionsForControlEvents(inside ? UIControlEvents::touchDragInside
                                     : UIControlEvents::touchDragOutside);
}

void UIControl::touchesEnded(const UITouch& touch) {
  if (!tracking_)
    return;
  // Cleared before the actions run, so they already see isTracking() as false.
  tracking_ = false;
  setHighlighted(false);
  const bool inside = pointInside(touch.locationInView(this));
  sendActionsForControlEvents(inside ? UIControlEvents::touchUpInside
                                     : UIControlEvents::touchUpOutside);
}

void UIControl::touchesCancelled(const UITouch&) {
  if (!tracking_)
    return;
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(UIControlEvents::touchCancel);
}

}  // namespace platform
