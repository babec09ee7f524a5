/*
 * Hides or resets the grid's load-more footer; both calls do nothing while no footer is installed.
 */
#include "DajoBase/Views/MH_V_RefreshCollectionView.h"

namespace dajo {

void MH_V_RefreshCollectionView::hideFooterRefresh() {
  if (const auto footer = installedFooter())
    footer->setHidden(true);
}

void MH_V_RefreshCollectionView::resetLoadMoreData(bool noMore) {
  resetFooterHiddenWhenNoMore(noMore);
}

}  // namespace dajo
