/*
 * Switches the installed footer between hidden with no more data and visible with loading possible
 * again; without a footer it does nothing.
 */
#include "DajoBase/Views/MH_V_RefreshScrollView.h"

namespace dajo {

void MH_V_RefreshScrollView::resetLoadMoreData(bool noMore) {
  const auto footer = installedFooter();
  if (!footer)
    return;
  if (noMore) {
    footer->setHidden(true);
    footer->endRefreshingWithNoMoreData();
  } else {
    footer->setHidden(false);
    footer->resetNoMoreData();
  }
}

}  // namespace dajo
