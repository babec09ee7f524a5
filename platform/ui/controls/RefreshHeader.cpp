/*
 * Turns pull distances into header states and records when a refresh last finished. While the
 * finger is down, drag only switches between idle and pulling; on release, pull starts the refresh
 * or falls back to idle. The end of a refresh arrives through stateDidChange, which rewrites the
 * time label.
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
  // Local time to the minute; a four-digit year gives 16 characters, such as 2024-01-05 09:07,
  // well within the buffer.
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
  return std::string("最后更新 Last updated: ") + buffer;
}

}  // namespace

RefreshHeader::RefreshHeader()
    : RefreshComponent(kHeight), lastUpdatedTimeLabel_(std::make_shared<UILabel>()) {
  stateLabel()->setFrame(CGRect{{0, 10}, {0, 20}});
  lastUpdatedTimeLabel_->setFrame(CGRect{{0, 35}, {0, 14}});
  lastUpdatedTimeLabel_->setTextAlignment(NSTextAlignment::center);
  lastUpdatedTimeLabel_->setFont(UIFont::systemFontOfSize(12));
  lastUpdatedTimeLabel_->setText("最后更新：无记录 Last updated: never");
  addSubview(lastUpdatedTimeLabel_);
  refreshTitle();
}

void RefreshHeader::fitWidth(CGFloat width) {
  RefreshComponent::fitWidth(width);
  CGRect time = lastUpdatedTimeLabel_->frame();
  time.size.width = width;
  lastUpdatedTimeLabel_->setFrame(time);
}

void RefreshHeader::drag(CGFloat distance) {
  // The height itself counts as far enough: 54 switches to pulling, 53 switches back. While
  // refreshing, neither branch applies.
  if (state() == State::idle && distance >= kHeight)
    setState(State::pulling);
  else if (state() == State::pulling && distance < kHeight)
    setState(State::idle);
}

void RefreshHeader::pull(CGFloat distance) {
  // Works without an earlier drag call, since beginRefreshing accepts idle as well as pulling.
  if (distance >= kHeight)
    beginRefreshing();
  else if (state() == State::pulling)
    setState(State::idle);
}

std::string RefreshHeader::titleFor(State state) const {
  switch (state) {
    case State::pulling:
      return "松开立即刷新 Release to refresh";
    case State::refreshing:
      return "正在刷新… Refreshing…";
    case State::idle:
    case State::noMoreData:
      break;
  }
  return "下拉可以刷新 Pull down to refresh";
}

void RefreshHeader::stateDidChange(State previous) {
  // The previous state matters because a pull given up early also ends in idle, without any
  // refresh having finished.
  if (previous == State::refreshing && state() == State::idle) {
    lastUpdatedTimeLabel_->setText(lastUpdatedText(Clock::current()->wallNow()));
  }
}

}  // namespace platform
