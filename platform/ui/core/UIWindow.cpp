/*
 * Routes one finger's touches and typed text into the view tree, and gathers what must be painted
 * again for the host. `touchBegan` fixes the hit view and its gesture recognizers in `active_`;
 * moves and the end go to that same set until `touchEnded` clears it. Changes grow the single
 * rectangle `damage_` and tell the host once; `updateForHost` hands that rectangle over and starts
 * afresh. Typing keeps no state here: its target is looked up at each call.
 */
#include "platform/ui/core/UIWindow.h"

#include <utility>

#include "platform/ui/core/UIApplication.h"
#include "platform/ui/core/UIGestureRecognizer.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/core/UITextField.h"

namespace platform {

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen().bounds()) {}

UIWindow::UIWindow(const CGRect& frame) : UIView(frame) {}

void UIWindow::makeKeyAndVisible() {
  setHidden(false);
  UIApplication::sharedApplication().setKeyWindow(
      std::static_pointer_cast<UIWindow>(shared_from_this()));
}

bool UIWindow::isKeyWindow() const {
  return UIApplication::sharedApplication().keyWindow().get() == this;
}

void UIWindow::setRootView(std::shared_ptr<UIView> view, std::shared_ptr<const void> owner) {
  if (rootView_)
    rootView_->removeFromSuperview();
  rootView_ = std::move(view);
  rootViewOwner_ = rootView_ ? std::move(owner) : nullptr;
  if (!rootView_)
    return;
  rootView_->setFrame(bounds());
  rootView_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                                 UIViewAutoresizing::flexibleHeight);
  addSubview(rootView_);
}

void UIWindow::setHost(UIWindowHost* host) {
  host_ = host;
  // A request made to the former host does not count for the new one; with the flag cleared, the
  // call below notifies it.
  updateRequested_ = false;
  damage_ = {};
  setNeedsDisplayInRect(bounds());
}

void UIWindow::setNeedsDisplayInRect(const CGRect& rect) {
  damage_ = CGRectUnion(damage_, rect);
  setNeedsUpdate();
}

void UIWindow::setNeedsUpdate() {
  if (host_ && !std::exchange(updateRequested_, true))
    host_->windowNeedsUpdate();
}

CGRect UIWindow::updateForHost() {
  // Layout and drawing mark what they change; those marks belong to this update.
  updateRequested_ = true;
  layoutIfNeeded();
  displayIfNeeded();
  updateRequested_ = false;
  // With bounds 320 wide, damage that starts at x 300 and is 50 wide comes back 20 wide.
  return CGRectIntersection(std::exchange(damage_, {}), bounds());
}

UIKeyInput* UIWindow::keyInput() const {
  const auto responder = currentFirstResponder();
  if (!responder || responder->window().get() != this)
    return nullptr;
  if (const auto* field = dynamic_cast<const UITextField*>(responder.get())) {
    if (auto* keyboard = dynamic_cast<UIKeyInput*>(field->inputView().get()))
      return keyboard;
  }
  return dynamic_cast<UIKeyInput*>(responder.get());
}

void UIWindow::insertText(const std::string& text) {
  if (auto* input = keyInput())
    input->insertText(text);
}

void UIWindow::deleteBackward() {
  if (auto* input = keyInput())
    input->deleteBackward();
}

void UIWindow::insertNewline() {
  if (auto* input = keyInput())
    input->insertNewline();
}

// Runs after each round of recognizer calls and needs `active_` to be set. The first recognizer
// that has begun or ended and cancels touches takes the touch from the view: the view gets one
// `touchesCancelled` and, through the flag, no further calls for this touch.
void UIWindow::cancelForViewIfRecognised() {
  if (active_->cancelledForView)
    return;
  for (const auto& recognizer : active_->recognizers) {
    const auto state = recognizer->state();
    const bool recognised =
        state == UIGestureRecognizer::State::began || state == UIGestureRecognizer::State::ended;
    if (recognised && recognizer->cancelsTouchesInView()) {
      active_->cancelledForView = true;
      active_->view->touchesCancelled(active_->touch);
      return;
    }
  }
}

void UIWindow::touchBegan(CGPoint location) {
  // Only one touch is tracked, so one that is still down ends first, at its last known place.
  if (active_)
    touchEnded(active_->touch.windowLocation());
  // A finger lands on what is on screen, so pending layout has happened by then.
  layoutIfNeeded();
  auto hit = hitTest(location);
  if (!hit)
    return;
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
  // Recognizers are gathered from the hit view outwards and hear of the touch in that order. The
  // list is fixed here: one disabled later still gets the rest of this touch.
  for (auto view = hit; view; view = view->superview()) {
    for (const auto& recognizer : view->gestureRecognizers()) {
      if (recognizer->isEnabled())
        recognizers.push_back(recognizer);
    }
  }
  const auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
  active_.emplace(ActiveTouch{hit, std::move(recognizers), UITouch(self, hit, location)});
  for (const auto& recognizer : active_->recognizers)
    recognizer->touchesBegan(active_->touch);
  cancelForViewIfRecognised();
  if (!active_->cancelledForView)
    active_->view->touchesBegan(active_->touch);
}

void UIWindow::touchMoved(CGPoint location) {
  if (!active_)
    return;
  active_->touch.moveTo(location);
  for (const auto& recognizer : active_->recognizers)
    recognizer->touchesMoved(active_->touch);
  cancelForViewIfRecognised();
  if (!active_->cancelledForView)
    active_->view->touchesMoved(active_->touch);
}

void UIWindow::touchEnded(CGPoint location) {
  if (!active_)
    return;
  if (active_->touch.windowLocation() != location)
    active_->touch.moveTo(location);
  for (const auto& recognizer : active_->recognizers)
    recognizer->touchesEnded(active_->touch);
  cancelForViewIfRecognised();
  // Moved out and cleared before the view hears of the end, so a handler that starts a new touch
  // finds none active and does not end this one twice.
  const ActiveTouch ending = std::move(*active_);
  active_.reset();
  if (!ending.cancelledForView)
    ending.view->touchesEnded(ending.touch);
  for (const auto& recognizer : ending.recognizers)
    recognizer->reset();
}

void UIWindow::tap(CGPoint location) {
  touchBegan(location);
  touchEnded(location);
}

void UIWindow::drag(CGPoint from, CGPoint to, int steps) {
  touchBegan(from);
  // Even zero or negative `steps` gives one move. From x 0 to 100 in 4 steps, the moves land on
  // 25, 50, 75 and 100.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    const CGFloat t = static_cast<CGFloat>(i) / steps;
    touchMoved({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
  }
  touchEnded(to);
}

}  // namespace platform
