#pragma once

#include "DajoBase/Export.h"
#include "DajoBase/Views/MH_V_RefreshList.h"
#include "platform/ui/controls/UICollectionView.h"

namespace dajo {

// A grid list with pull-down refresh and load-more; the footer hides when no more data comes.
class DAJOBASE_EXPORT MH_V_RefreshCollectionView
    : public MH_V_RefreshList<platform::UICollectionView> {
 public:
  using MH_V_RefreshList::MH_V_RefreshList;

  virtual void setTableViewRefreshHeader() { installHeader(); }
  virtual void setTableViewRefreshFooter() { installFooter(); }
  virtual void hideFooterRefresh();
  virtual void resetLoadMoreData(bool noMore);
};

}  // namespace dajo
