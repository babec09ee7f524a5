#pragma once

#include "DajoBase/Export.h"
#include "DajoBase/Views/MH_V_RefreshList.h"
#include "platform/ui/controls/UIScrollView.h"

namespace dajo {

// A plain scrolling area with pull-down refresh and load-more; the footer hides when no more
// data comes.
class DAJOBASE_EXPORT MH_V_RefreshScrollView : public MH_V_RefreshList<platform::UIScrollView> {
 public:
  using MH_V_RefreshList::MH_V_RefreshList;

  virtual void setScrollViewRefreshHeader() { installHeader(); }
  virtual void setScrollViewRefreshFooter() { installFooter(); }
  virtual void resetLoadMoreData(bool noMore);
};

}  // namespace dajo
