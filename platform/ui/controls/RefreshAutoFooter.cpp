/*
 * A footer that asks for a refresh when scrolling reaches the end, unless hidden, and words its
 * title by state.
 */
#include "platform/ui/controls/RefreshAutoFooter.h"

namespace platform {

RefreshAutoFooter::RefreshAutoFooter() : RefreshComponent(kHeight) {
  stateLabel()->setFrame(CGRect{{0, 0}, {0, kHeight}});
  refreshTitle();
}

void RefreshAutoFooter::scrolledToEnd() {
  if (!isHidden())
    beginRefreshing();
}

void RefreshAutoFooter::endRefreshingWithNoMoreData() {
  setState(State::noMoreData);
}

void RefreshAutoFooter::resetNoMoreData() {
  // A reset in another state, such as during a refresh, changes nothing.
  if (state() == State::noMoreData)
    setState(State::idle);
}

std::string RefreshAutoFooter::titleFor(State state) const {
  switch (state) {
    case State::idle:
    case State::pulling:
      return "上拉加载更多 Load more";
    case State::refreshing:
      return "正在加载… Loading…";
    case State::noMoreData:
      return "已经全部加载完毕 No more data";
  }
  // Reached only by a value that matches no case; the title is then empty.
  return {};
}

}  // namespace platform
