/*
 * Turns one finger's moves into a pan: possible until the finger has gone far enough, then began,
 * changed and ended. The translation is measured from where the finger went down, not from where
 * the pan began.
 */
#include "platform/ui/core/UIPanGestureRecognizer.h"

#include <cmath>

namespace platform {

namespace {

CGPoint translationOf(const UITouch& touch) {
  return {touch.windowLocation().x - touch.startWindowLocation().x,
          touch.windowLocation().y - touch.startWindowLocation().y};
}

}  // namespace

void UIPanGestureRecognizer::touchesBegan(const UITouch& touch) {
  UIGestureRecognizer::touchesBegan(touch);
  translation_ = {};
}

void UIPanGestureRecognizer::touchesMoved(const UITouch& touch) {
  UIGestureRecognizer::touchesMoved(touch);
  // Stored before the state changes, so code that reacts to the new state reads the current
  // distance.
  translation_ = translationOf(touch);
  if (state() == State::possible) {
    // The straight-line distance must exceed the limit: a move of (6, 8) is exactly 10 and still
    // waits.
    if (std::hypot(translation_.x, translation_.y) > kMinimumMovement)
      setState(State::began);
  } else if (state() == State::began || state() == State::changed) {
    setState(State::changed);
  }
}

void UIPanGestureRecognizer::touchesEnded(const UITouch& touch) {
  UIGestureRecognizer::touchesEnded(touch);
  translation_ = translationOf(touch);
  if (state() == State::began || state() == State::changed) {
    setState(State::ended);
  } else {
    setState(State::failed);
  }
}

void UIPanGestureRecognizer::reset() {
  UIGestureRecognizer::reset();
  translation_ = {};
}

}  // namespace platform
