#pragma once

#include <functional>
#include <memory>
#include <string>

#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/Views/MH_V_EmptyDataView.h"
#include "DajoBase/Views/MH_V_RefreshTableView.h"
#include "apps/kly-app/BridgeLink.h"
#include "platform/ui/controls/UITableViewDataSource.h"
#include "platform/ui/controls/UITableViewDelegate.h"
#include "platform/ui/core/UILabel.h"

namespace klyapp {

// The root screen: the advertisers the manager finds, in a list whose pull scans again and
// whose footer counts them, or the empty view with the reason while there are none. A tap on a
// row connects, under a spinner, and ends with the manager's own message when it fails.
class DevicesScreen final : public dajo::MH_VC_BaseViewController,
                            public BridgeLinkObserver,
                            public platform::UITableViewDataSource,
                            public platform::UITableViewDelegate {
 public:
  // How long a pulled list shows its spinner while the new scan fills it.
  static constexpr double kRescanSeconds = 1.5;

  explicit DevicesScreen(std::shared_ptr<BridgeLink> link);

  void viewDidLoad() override;

  // The list and the empty view follow the link's advertisers.
  void linkAdvertisersChanged() override;
  void linkConnectFailed(const std::string& message) override;

  platform::NSInteger tableViewNumberOfRowsInSection(platform::UITableView& tableView,
                                                     platform::NSInteger section) override;
  std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
      platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                        const platform::NSIndexPath& indexPath) override;

  const std::shared_ptr<dajo::MH_V_RefreshTableView>& tableView() const { return table_; }
  const std::shared_ptr<dajo::MH_V_EmptyDataView>& emptyView() const { return empty_; }

 private:
  void rescan();
  void refresh();
  // A pan that ends pulled down past the header's height at the top of the list.
  void followPull(platform::UIGestureRecognizer& gesture);

  std::shared_ptr<BridgeLink> link_;
  std::shared_ptr<dajo::MH_V_RefreshTableView> table_;
  std::shared_ptr<dajo::MH_V_EmptyDataView> empty_;
  std::shared_ptr<platform::UILabel> footer_;
};

}  // namespace klyapp
