/*
 * Keeps a frame buffer in step with one window and passes pointer, wheel and key input on to it. A
 * change in the window arrives at `windowNeedsUpdate`, which schedules a single frame; `update`
 * then has the window lay out and draw, and repaints only the damaged area of the buffer.
 */
#include "platform/ui/host/WindowHost.h"

#include <cmath>
#include <utility>

#include "platform/ui/controls/UIScrollView.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/render/ViewRenderer.h"

namespace platform {

namespace {

RenderedImage blankFrame(CGSize size, CGFloat scale) {
  // Rounded up so that a part pixel at the edge is covered: 100.5 points at scale 1.5 make 150.75,
  // so 151 pixels.
  return RenderedImage(static_cast<int>(std::ceil(size.width * scale)),
                       static_cast<int>(std::ceil(size.height * scale)), scale);
}

}  // namespace

WindowHost::WindowHost(std::shared_ptr<UIWindow> window, CGSize size, CGFloat scale, Frame frame)
    : window_(std::move(window)), size_(size), scale_(scale), frame_(blankFrame(size, scale)) {
  if (!window_)
    window_ = std::make_shared<UIWindow>(CGRect{{}, size});
  window_->setSafeAreaInsets({frame == Frame::phone ? kStatusBarHeight : 0, 0, 0, 0});
  resize(size, scale);
  // This calls `windowNeedsUpdate` at once. While this constructor runs, `scheduleUpdate` resolves
  // to the base version, so a subclass has to ask for its first frame itself.
  window_->setHost(this);
}

WindowHost::~WindowHost() {
  // Another host may have taken the window over by now, and its link must stay.
  if (window_->host() == this)
    window_->setHost(nullptr);
}

void WindowHost::resize(CGSize size, CGFloat scale) {
  UIScreen::mainScreen().setBounds({{}, size});
  UIScreen::mainScreen().setScale(scale);
  if (size != size_ || scale != scale_) {
    size_ = size;
    scale_ = scale;
    frame_ = blankFrame(size, scale);
  }
  window_->setFrame({{}, size});
  window_->setNeedsDisplayInRect(window_->bounds());
}

void WindowHost::windowNeedsUpdate() {
  if (!std::exchange(needsUpdate_, true))
    scheduleUpdate();
}

CGRect WindowHost::update() {
  // Cleared first, so that a change made while painting below can schedule the next frame.
  needsUpdate_ = false;
  const CGRect damage = window_->updateForHost();
  if (damage.size.width <= 0 || damage.size.height <= 0)
    return {};
  renderViewArea(frame_, *window_, damage);
  return damage;
}

void WindowHost::pointerDown(CGPoint location) {
  pointerIsDown_ = true;
  window_->touchBegan(location);
}

void WindowHost::pointerMoved(CGPoint location) {
  if (pointerIsDown_)
    window_->touchMoved(location);
}

void WindowHost::pointerUp(CGPoint location) {
  if (std::exchange(pointerIsDown_, false))
    window_->touchEnded(location);
}

void WindowHost::scroll(CGPoint location, CGSize delta) {
  window_->layoutIfNeeded();
  for (auto view = window_->hitTest(location); view; view = view->superview()) {
    auto* scrolling = dynamic_cast<UIScrollView*>(view.get());
    if (!scrolling)
      continue;
    // A view already at its limit keeps its offset, and the wheel then goes to the next scrolling
    // view outside it.
    const CGPoint before = scrolling->contentOffset();
    scrolling->scrollBy(delta);
    if (scrolling->contentOffset() != before)
      return;
  }
}

void WindowHost::insertText(const std::string& text) {
  window_->insertText(text);
}

void WindowHost::deleteBackward() {
  window_->deleteBackward();
}

void WindowHost::insertNewline() {
  window_->insertNewline();
}

}  // namespace platform
