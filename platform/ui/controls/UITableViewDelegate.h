#pragma once

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/NSIndexPath.h"
#include "platform/ui/controls/UIScrollViewDelegate.h"

namespace platform {

class UITableView;

// Told of a list view's row taps and scrolling; every operation is optional.
class PLATFORM_UI_CONTROLS_EXPORT UITableViewDelegate : public UIScrollViewDelegate {
 public:
  virtual void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) {}
};

}  // namespace platform
