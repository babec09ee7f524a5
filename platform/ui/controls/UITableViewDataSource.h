#pragma once

#include <memory>

#include "platform/ui/controls/Export.h"
#include "platform/ui/controls/NSIndexPath.h"

namespace platform {

class UITableView;
class UITableViewCell;

// Supplies a list view's rows. A null cell leaves its row empty.
class PLATFORM_UI_CONTROLS_EXPORT UITableViewDataSource {
 public:
  virtual ~UITableViewDataSource() = default;
  virtual NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) = 0;
  virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
      UITableView& tableView, const NSIndexPath& indexPath) = 0;
  virtual NSInteger numberOfSectionsInTableView(UITableView&) { return 1; }
};

}  // namespace platform
