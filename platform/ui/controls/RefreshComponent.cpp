/*
 * Drives a small state machine whose changes go through setState: it stores the state, refreshes
 * the title from titleFor and then calls stateDidChange. beginRefreshing enters refreshing before
 * it runs the target action, and endRefreshing returns to idle. A subclass constructor calls
 * refreshTitle once, after which setState keeps the title current.
 */
#include "platform/ui/controls/RefreshComponent.h"

namespace platform {

RefreshComponent::RefreshComponent(CGFloat height)
    : UIView(CGRect{{0, 0}, {0, height}}), stateLabel_(std::make_shared<UILabel>()) {
  stateLabel_->setTextAlignment(NSTextAlignment::center);
  stateLabel_->setFont(UIFont::systemFontOfSize(13));
  addSubview(stateLabel_);
}

void RefreshComponent::setRefreshingTarget(std::weak_ptr<void> target,
                                           std::function<void()> action) {
  refreshingTarget_ = std::move(target);
  refreshingAction_ = std::move(action);
}

void RefreshComponent::beginRefreshing() {
  if (state_ != State::idle)
    return;
  setState(State::refreshing);
  // Both copied first: the action may replace the target, and the target stays alive while
  // its action runs.
  const auto target = refreshingTarget_.lock();
  const auto action = refreshingAction_;
  // The state is already refreshing, so an action that finishes at once can call endRefreshing
  // from inside and have it work.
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
  CGRect title = stateLabel_->frame();
  title.size.width = width;
  stateLabel_->setFrame(title);
}

void RefreshComponent::setState(State state) {
  if (state == state_)
    return;
  const State previous = state_;
  state_ = state;
  refreshTitle();
  stateDidChange(previous);
}

void RefreshComponent::stateDidChange(State) {}

void RefreshComponent::refreshTitle() {
  stateLabel_->setText(titleFor(state_));
}

}  // namespace platform
