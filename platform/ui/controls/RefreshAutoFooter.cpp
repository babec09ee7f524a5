/*
 * Starts loading through beginRefreshing when the list reaches its end. The base class starts only
 * from idle, so noMoreData blocks further loads until resetNoMoreData brings idle back.
 */
#include "platform/ui/controls/RefreshAutoFooter.h"

namespace platform {

RefreshAutoFooter::RefreshAutoFooter() : RefreshComponent(kHeight) {
  stateLabel()->setFrame(CGRect{{0, 0}, {0, kHeight}});
  // The first title is set here because the base constructor cannot dispatch to this class's
  // titleFor.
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
  if (state() == State::noMoreData)
    setState(State::idle);
}

std::string RefreshAutoFooter::titleFor(State state) const {
  switch (state) {
    case State::idle:
      return "Load more";
    case State::refreshing:
      return "Loading…";
    case State::noMoreData:
      return "No more data";
  }
  return {};
}

}  // namespace platform
