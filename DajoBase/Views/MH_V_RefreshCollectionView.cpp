/*
 * Hides or resets the load-more footer of the grid; both methods look up the installed footer at
 * each call and change nothing without one.
 */
#include "DajoBase/Views/MH_V_RefreshCollectionView.h"

namespace dajo {

void MH_V_RefreshCollectionView::hideFooterRefresh() {
  if (const auto footer = installedFooter())
    footer->setHidden(true);
}

void MH_V_RefreshCollectionView::resetLoadMoreData(bool noMore) {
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
