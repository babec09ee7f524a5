/*
 * Lays a box with a spinner or a custom view and two labels over another view. Setters store a
 * value and mark layout, showContent swaps the item above the labels, and layoutSubviews places
 * everything in the frame that boxFrame derives from contentSize. Hiding takes the overlay out of
 * its superview; hiding_ is true while an animated hide is under way. Delayed hides are scheduled
 * under `this`, the key by which hideAnimated cancels them.
 */
#include "platform/ui/screens/ProgressOverlay.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/TextMetrics.h"

namespace platform {

namespace {

// Room between the box's edge and its content; kSpacing separates the stacked parts.
constexpr CGFloat kPadding = 20;
constexpr CGFloat kSpacing = 4;
constexpr CGFloat kMinimumBoxSide = 60;

constexpr CGFloat kBoxCornerRadius = 5;

// A missing or empty text measures zero, which makes contentSize skip the label and its spacing.
CGSize labelSize(const UILabel& label, CGFloat maxWidth) {
  if (!label.text() || label.text()->empty())
    return {};
  return textSize(*label.text(), label.font(), maxWidth, label.numberOfLines());
}

// Keeps a span of `length` starting at `start` within [low, high]; centred when it cannot fit.
CGFloat keepInside(CGFloat start, CGFloat length, CGFloat low, CGFloat high) {
  // Also keeps the limits of std::clamp in order. A length of 80 in [20, 80] starts at 10 and
  // sticks out by 10 at both ends; a length of 60 at 150 in [20, 180] moves back to 120.
  if (high - low < length)
    return (low + high - length) / 2;
  return std::clamp(start, low, high - length);
}

}  // namespace

std::shared_ptr<ProgressOverlay> ProgressOverlay::showAddedTo(const std::shared_ptr<UIView>& view,
                                                              bool animated) {
  auto overlay = std::make_shared<ProgressOverlay>(view->bounds());
  overlay->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                               UIViewAutoresizing::flexibleHeight);
  view->addSubview(overlay);
  if (animated) {
    overlay->setAlpha(0);
    // Capturing the local by reference works because animateWithDuration runs this block before it
    // returns.
    UIView::animateWithDuration(kAnimationDuration, [&overlay] { overlay->setAlpha(1); });
  }
  return overlay;
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::overlayForView(const UIView& view) {
  const auto& subviews = view.subviews();
  // Searched from the top down, so of several overlays the one in front is found. Only direct
  // subviews are looked at.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    if (auto overlay = std::dynamic_pointer_cast<ProgressOverlay>(*it))
      return overlay;
  }
  return nullptr;
}

bool ProgressOverlay::hideForView(const UIView& view, bool animated) {
  const auto overlay = overlayForView(view);
  if (!overlay)
    return false;
  overlay->hideAnimated(animated);
  // True says that an overlay was found; an animated one stays in place until its completion runs.
  return true;
}

ProgressOverlay::ProgressOverlay(const CGRect& frame) : UIView(frame) {
  label_->setFont(UIFont::boldSystemFontOfSize(16));
  label_->setTextAlignment(NSTextAlignment::center);
  label_->setNumberOfLines(1);
  detailsLabel_->setFont(UIFont::boldSystemFontOfSize(12));
  detailsLabel_->setTextAlignment(NSTextAlignment::center);
  detailsLabel_->setNumberOfLines(0);
  box_->setBackgroundColor(UIColor::colorWithWhite(0.8, 0.6));
  box_->layer().setCornerRadius(kBoxCornerRadius);
  box_->setClipsToBounds(true);
  setTintColor(contentColor_);
  addSubview(box_);
  box_->addSubview(label_);
  box_->addSubview(detailsLabel_);
  showContent();
}

void ProgressOverlay::setMode(Mode mode) {
  mode_ = mode;
  showContent();
}

void ProgressOverlay::setCustomView(std::shared_ptr<UIView> view) {
  // The old view has to leave here, since showContent knows only the new one.
  if (customView_)
    customView_->removeFromSuperview();
  customView_ = std::move(view);
  showContent();
}

void ProgressOverlay::setContentColor(const UIColor& color) {
  contentColor_ = color;
  setTintColor(color);
  setNeedsLayout();
}

void ProgressOverlay::setSquare(bool square) {
  square_ = square;
  setNeedsLayout();
}

void ProgressOverlay::setOffset(CGPoint offset) {
  offset_ = offset;
  setNeedsLayout();
}

void ProgressOverlay::setMargin(CGFloat margin) {
  margin_ = margin;
  setNeedsLayout();
}

void ProgressOverlay::showContent() {
  // Both candidates come out first, so repeated calls leave at most one of them in the box. In
  // customView mode without a view, just the labels remain.
  indicator_->removeFromSuperview();
  indicator_->stopAnimating();
  if (customView_)
    customView_->removeFromSuperview();
  if (mode_ == Mode::spinner) {
    box_->addSubview(indicator_);
    indicator_->startAnimating();
  } else if (mode_ == Mode::customView && customView_) {
    box_->addSubview(customView_);
  }
  setNeedsLayout();
}

void ProgressOverlay::hideAnimated(bool animated) {
  // Drops delayed hides still waiting, so an earlier one does not fire after this.
  RunLoop::main().cancelAll(this);
  if (!animated) {
    // An immediate hide overtakes an animated one: with the flag cleared, the completion still to
    // come does nothing.
    hiding_ = false;
    removeFromSuperview();
    return;
  }
  hiding_ = true;
  // The completion may outlive the overlay, so it holds a weak reference, whereas the animations
  // block runs at once and can use `this`.
  std::weak_ptr<UIView> weak = weak_from_this();
  UIView::animateWithDuration(
      kAnimationDuration, [this] { setAlpha(0); },
      [weak](bool) {
        // weak_from_this yields a UIView pointer, hence the cast. The strong pointer also keeps
        // the overlay alive while its superview lets go of it.
        const auto self = std::static_pointer_cast<ProgressOverlay>(weak.lock());
        if (self && self->hiding_) {
          self->hiding_ = false;
          self->removeFromSuperview();
        }
      });
}

void ProgressOverlay::hideAnimated(bool animated, double delay) {
  // A waiting hide does not keep the overlay alive; if it is gone by then, nothing happens.
  std::weak_ptr<UIView> weak = weak_from_this();
  RunLoop::main().schedule(
      seconds(delay),
      [weak, animated] {
        if (const auto self = std::static_pointer_cast<ProgressOverlay>(weak.lock()))
          self->hideAnimated(animated);
      },
      this);
}

CGSize ProgressOverlay::contentSize() const {
  CGSize content;
  auto stack = [&content](CGSize part) {
    if (part.width <= 0 && part.height <= 0)
      return;
    // Spacing goes between parts, not before the first: a 40 by 40 spinner and a 100 by 20 label
    // give 100 by 64.
    if (content.height > 0)
      content.height += kSpacing;
    content.width = std::max(content.width, part.width);
    content.height += part.height;
  };
  if (mode_ == Mode::spinner)
    stack(indicator_->bounds().size);
  else if (mode_ == Mode::customView && customView_)
    stack(customView_->bounds().size);
  const CGFloat textWidth = maxTextWidth();
  stack(labelSize(*label_, textWidth));
  stack(labelSize(*detailsLabel_, textWidth));
  return content;
}

CGFloat ProgressOverlay::maxTextWidth() const {
  // An overlay 320 wide with a margin of 20 leaves 320 - 40 - 40 = 240 for text.
  return std::max<CGFloat>(0, bounds().size.width - 2 * margin_ - 2 * kPadding);
}

CGRect ProgressOverlay::boxFrame() const {
  const CGRect area = bounds();
  const CGSize content = contentSize();
  const CGFloat maxWidth = std::max<CGFloat>(0, area.size.width - 2 * margin_);
  const CGFloat maxHeight = std::max<CGFloat>(0, area.size.height - 2 * margin_);
  CGFloat width = std::max(content.width + 2 * kPadding, kMinimumBoxSide);
  CGFloat height = std::max(content.height + 2 * kPadding, kMinimumBoxSide);
  if (square_)
    width = height = std::max(width, height);
  // The caps come last, so the margin wins over the minimum side and over the square shape.
  width = std::min(width, maxWidth);
  height = std::min(height, maxHeight);
  // In an area 320 wide with margin 20, a box of 100 starts at 110. An offset of 200 would put it
  // at 310, and it is held at 200.
  const CGFloat x = keepInside(area.midX() + offset_.x - width / 2, width, area.minX() + margin_,
                               area.maxX() - margin_);
  const CGFloat y = keepInside(area.midY() + offset_.y - height / 2, height, area.minY() + margin_,
                               area.maxY() - margin_);
  return {x, y, width, height};
}

void ProgressOverlay::layoutSubviews() {
  const CGRect box = boxFrame();
  box_->setFrame(box);
  CGFloat y = kPadding;
  auto place = [&](UIView& view, CGSize size) {
    view.setFrame({(box.size.width - size.width) / 2, y, size.width, size.height});
    y += size.height + kSpacing;
  };
  if (mode_ == Mode::spinner)
    place(*indicator_, indicator_->bounds().size);
  else if (mode_ == Mode::customView && customView_)
    place(*customView_, customView_->bounds().size);
  // The labels span the box's inner width, so centred text sits in its middle, and their heights
  // are measured again for that width.
  const CGFloat textWidth = box.size.width - 2 * kPadding;
  place(*label_, {textWidth, labelSize(*label_, textWidth).height});
  place(*detailsLabel_, {textWidth, labelSize(*detailsLabel_, textWidth).height});
  // setContentColor only marks layout; the labels take the new colour here.
  for (const auto& label : {label_, detailsLabel_})
    label->setTextColor(contentColor_);
}

}  // namespace platform
