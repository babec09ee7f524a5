/*
 * Ends a tap when the finger lifts near its start, and fails it once a move goes too far.
 */
#include "platform/ui/core/UITapGestureRecognizer.h"

#include <cmath>

namespace platform {

namespace {

bool wandered(const UITouch& touch) {
  const CGPoint start = touch.startWindowLocation();
  const CGPoint now = touch.windowLocation();
  // A distance of exactly 10, such as (6, 8), still counts as a tap.
  return std::hypot(now.x - start.x, now.y - start.y) > UITapGestureRecognizer::kAllowableMovement;
}

}  // namespace

void UITapGestureRecognizer::touchesMoved(const UITouch& touch) {
  UIGestureRecognizer::touchesMoved(touch);
  // Failure lasts even if the finger comes back, because touchesEnded accepts only the possible
  // state.
  if (state() == State::possible && wandered(touch))
    setState(State::failed);
}

void UITapGestureRecognizer::touchesEnded(const UITouch& touch) {
  UIGestureRecognizer::touchesEnded(touch);
  if (state() == State::possible && !wandered(touch))
    setState(State::ended);
}

}  // namespace platform
