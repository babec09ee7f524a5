#pragma once

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/UIScrollView.h"

namespace platform {

// A scrolling grid of items. Only the scrolling part is modelled: the grid lists of the app
// base need nothing of the item layout.
class PLATFORM_UI_CONTROLS_EXPORT UICollectionView : public UIScrollView {
 public:
  using UIScrollView::UIScrollView;
};

}  // namespace platform
