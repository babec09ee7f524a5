/*
 * Turns a pull of at least 54 points into a refresh and shows the local time at which the last one
 * ended. The base class runs the states; this class adds a second label under the state title and
 * reacts to the change back to idle.
 */
#include "platform/ui/controls/RefreshHeader.h"

#include <ctime>

#include "platform/foundation/Clock.h"

namespace platform {

namespace {

std::string lastUpdatedText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[32];
  // With a four-digit year the text takes 16 characters and a terminator, well within the buffer.
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
  return std::string("Last updated: ") + buffer;
}

}  // namespace

RefreshHeader::RefreshHeader()
    : RefreshComponent(kHeight), lastUpdatedTimeLabel_(std::make_shared<UILabel>()) {
  stateLabel()->setFrame(CGRect{{0, 10}, {0, 20}});
  lastUpdatedTimeLabel_->setFrame(CGRect{{0, 35}, {0, 14}});
  lastUpdatedTimeLabel_->setTextAlignment(NSTextAlignment::center);
  lastUpdatedTimeLabel_->setFont(UIFont::systemFontOfSize(12));
  lastUpdatedTimeLabel_->setText("Last updated: never");
  addSubview(lastUpdatedTimeLabel_);
  refreshTitle();
}

void RefreshHeader::fitWidth(CGFloat width) {
  RefreshComponent::fitWidth(width);
  CGRect time = lastUpdatedTimeLabel_->frame();
  time.size.width = width;
  lastUpdatedTimeLabel_->setFrame(time);
}

void RefreshHeader::pull(CGFloat distance) {
  if (distance >= kHeight)
    beginRefreshing();
}

std::string RefreshHeader::titleFor(State state) const {
  return state == State::refreshing ? "Refreshing…" : "Pull down to refresh";
}

void RefreshHeader::stateDidChange(State previous) {
  // The new state is already stored when this runs, so state() is compared with the one just left.
  if (previous == State::refreshing && state() == State::idle) {
    lastUpdatedTimeLabel_->setText(lastUpdatedText(Clock::current()->wallNow()));
  }
}

}  // namespace platform
