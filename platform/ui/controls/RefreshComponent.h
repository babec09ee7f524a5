#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/UIActivityIndicatorView.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIView.h"

namespace platform {

// Common part of the pull-to-refresh header and the load-more footer: a view placed in a
// scrolling view's refresh slot, with a state, a state title (in Chinese, English beside it), a
// spinner left of the title while refreshing, and a target action that runs when it starts
// refreshing.
class PLATFORM_UI_CONTROLS_EXPORT RefreshComponent : public UIView {
 public:
  // `pulling`: pulled far enough that letting go refreshes (headers only).
  enum class State { idle, pulling, refreshing, noMoreData };

  // `action` runs each time refreshing starts, as long as `target` lives.
  void setRefreshingTarget(std::weak_ptr<void> target, std::function<void()> action);

  State state() const { return state_; }
  bool isRefreshing() const { return state_ == State::refreshing; }
  // Starts refreshing from idle or pulling and runs the target action; otherwise does nothing.
  void beginRefreshing();
  // Back to idle when refreshing; otherwise does nothing.
  void endRefreshing();

  const std::shared_ptr<UILabel>& stateLabel() const { return stateLabel_; }
  const std::shared_ptr<UIActivityIndicatorView>& activityIndicator() const {
    return activityIndicator_;
  }

  // Spans `width`, with its own labels.
  virtual void fitWidth(CGFloat width);

 protected:
  static constexpr CGFloat kIndicatorSize = 20;
  static constexpr CGFloat kIndicatorGap = 8;

  explicit RefreshComponent(CGFloat height);

  void setState(State state);
  // The title shown in `state`.
  virtual std::string titleFor(State state) const = 0;
  virtual void stateDidChange(State previous);
  // Keeps the state title in step; called once the subclass can answer titleFor.
  void refreshTitle();

 private:
  State state_ = State::idle;
  std::weak_ptr<void> refreshingTarget_;
  std::function<void()> refreshingAction_;
  // Puts the spinner left of the state title.
  void placeIndicator();

  std::shared_ptr<UILabel> stateLabel_;
  std::shared_ptr<UIActivityIndicatorView> activityIndicator_;
};

}  // namespace platform
