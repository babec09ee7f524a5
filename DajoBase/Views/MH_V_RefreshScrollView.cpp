/*
 * Leaves the scroll area's load-more reset to the shared base list.
 */
#include "DajoBase/Views/MH_V_RefreshScrollView.h"

namespace dajo {

void MH_V_RefreshScrollView::resetLoadMoreData(bool noMore) {
  resetFooterHiddenWhenNoMore(noMore);
}

}  // namespace dajo
