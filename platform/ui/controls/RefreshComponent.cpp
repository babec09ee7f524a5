/*
 * Keeps the state shared by the refresh controls, with the title and spinner matched to it.
 * beginRefreshing and endRefreshing both go through setState, which stores the new state, updates
 * title and spinner and then calls the subclass hook; the target action runs after all of that.
 * The titles come from the subclass through titleFor.
 */
#include "platform/ui/controls/RefreshComponent.h"

#include "platform/ui/core/TextMetrics.h"

namespace platform {

// Sets no title: titleFor is pure virtual, and a call from this constructor could not reach the
// subclass, so the subclass calls refreshTitle itself.
RefreshComponent::RefreshComponent(CGFloat height)
    : UIView(CGRect{{0, 0}, {0, height}}),
      stateLabel_(std::make_shared<UILabel>()),
      activityIndicator_(std::make_shared<UIActivityIndicatorView>()) {
  stateLabel_->setTextAlignment(NSTextAlignment::center);
  stateLabel_->setFont(UIFont::systemFontOfSize(13));
  addSubview(stateLabel_);
  activityIndicator_->setFrame({0, 0, kIndicatorSize, kIndicatorSize});
  activityIndicator_->setTintColor(UIColor::grayColor());
  activityIndicator_->setHidden(true);
  addSubview(activityIndicator_);
}

void RefreshComponent::setRefreshingTarget(std::weak_ptr<void> target,
                                           std::function<void()> action) {
  refreshingTarget_ = std::move(target);
  refreshingAction_ = std::move(action);
}

void RefreshComponent::beginRefreshing() {
  if (state_ != State::idle && state_ != State::pulling)
    return;
  setState(State::refreshing);
  // Both copied first: the action may replace the target, and the target stays alive while
  // its action runs.
  const auto target = refreshingTarget_.lock();
  const auto action = refreshingAction_;
  if (target && action)
    action();
}

void RefreshComponent::endRefreshing() {
  if (state_ == State::refreshing)
    setState(State::idle);
}

void RefreshComponent::fitWidth(CGFloat width) {
  CGRect own = frame();
  own.size.width = width;
  setFrame(own);
  // Only the width changes; the title keeps its origin and height.
  CGRect title = stateLabel_->frame();
  title.size.width = width;
  stateLabel_->setFrame(title);
  placeIndicator();
}

void RefreshComponent::placeIndicator() {
  const CGRect title = stateLabel_->frame();
  const CGFloat textWidth =
      textSize(stateLabel_->text().value_or(""), stateLabel_->font(), title.size.width, 1).width;
  // The title is centred, so its text starts half its width left of the middle. With a 320 wide
  // title at x 0 and 100 wide text, the spinner's x is 160 - 50 - 8 - 20 = 82, leaving 8 points
  // before the text at 110.
  activityIndicator_->setFrame({title.midX() - textWidth / 2 - kIndicatorGap - kIndicatorSize,
                                title.midY() - kIndicatorSize / 2, kIndicatorSize, kIndicatorSize});
}

void RefreshComponent::setState(State state) {
  if (state == state_)
    return;
  const State previous = state_;
  // Stored before refreshTitle, which reads state_ to choose the text.
  state_ = state;
  refreshTitle();
  const bool spinning = state == State::refreshing;
  activityIndicator_->setHidden(!spinning);
  if (spinning)
    activityIndicator_->startAnimating();
  else
    activityIndicator_->stopAnimating();
  stateDidChange(previous);
}

void RefreshComponent::stateDidChange(State) {}

void RefreshComponent::refreshTitle() {
  stateLabel_->setText(titleFor(state_));
  placeIndicator();
}

}  // namespace platform
