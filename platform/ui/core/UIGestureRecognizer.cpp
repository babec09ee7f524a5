/*
 * Gives recognizers their shared base: it records where the touch last was, holds the state and
 * calls the targets when the state calls for it. The touch handlers here recognise nothing
 * themselves; a subclass does so by calling setState.
 */
#include "platform/ui/core/UIGestureRecognizer.h"

#include "platform/ui/core/UIView.h"

namespace platform {

UIGestureRecognizer::UIGestureRecognizer(std::weak_ptr<void> target, Action action) {
  addTarget(std::move(target), std::move(action));
}

void UIGestureRecognizer::addTarget(std::weak_ptr<void> target, Action action) {
  targets_.push_back({std::move(target), std::move(action)});
}

std::shared_ptr<UIView> UIGestureRecognizer::view() const {
  // view_ does not own the view, so it must be null or point to a live one; the lock gives the
  // caller an owning pointer.
  return view_ ? view_->weak_from_this().lock() : nullptr;
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
  // The location is stored in window coordinates, and a null view returns it unconverted.
  return view ? view->convertPointFromView(lastLocation_, nullptr) : lastLocation_;
}

void UIGestureRecognizer::touchesBegan(const UITouch& touch) {
  lastLocation_ = touch.windowLocation();
}

void UIGestureRecognizer::touchesMoved(const UITouch& touch) {
  lastLocation_ = touch.windowLocation();
}

void UIGestureRecognizer::touchesEnded(const UITouch& touch) {
  lastLocation_ = touch.windowLocation();
}

void UIGestureRecognizer::touchesCancelled(const UITouch&) {
  // Only a gesture already under way reports its cancellation; otherwise the state becomes failed
  // and no action runs.
  if (state_ == State::began || state_ == State::changed) {
    setState(State::cancelled);
  } else {
    state_ = State::failed;
  }
}

void UIGestureRecognizer::reset() {
  state_ = State::possible;
}

void UIGestureRecognizer::setState(State state) {
  state_ = state;
  // Moving to possible or failed is silent. Repeating changed calls the actions each time, as the
  // old state is not compared.
  if (state != State::began && state != State::changed && state != State::ended &&
      state != State::cancelled) {
    return;
  }
  // A copy, so an action may add targets during the loop.
  const auto targets = targets_;
  for (const auto& entry : targets) {
    if (const auto target = entry.target.lock())
      entry.action(*this);
  }
}

}  // namespace platform
