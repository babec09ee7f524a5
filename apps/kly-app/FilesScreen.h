/*
 * Declares a file picker that holds the folder's listing in memory and reports a choice through a
 * callback, leaving it to the owner to close the screen.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/Views/MH_V_EmptyDataView.h"
#include "platform/ui/controls/UITableView.h"
#include "platform/ui/controls/UITableViewDataSource.h"
#include "platform/ui/controls/UITableViewDelegate.h"

namespace klyapp {

// The files of one folder, by name, to choose one to send; the empty view when it holds none.
class FilesScreen final : public dajo::MH_VC_BaseViewController,
                          public platform::UITableViewDataSource,
                          public platform::UITableViewDelegate {
 public:
  using Chosen = std::function<void(const std::filesystem::path& file)>;

  // Only stores its arguments; the folder is first read when the view loads, or by an earlier
  // reload().
  FilesScreen(std::filesystem::path folder, Chosen chosen);

  void viewDidLoad() override;
  // Reads the folder again.
  void reload();
  // Full paths in row order. The reference stays good for the screen's lifetime, but reload()
  // replaces the elements.
  const std::vector<std::filesystem::path>& files() const { return files_; }

  platform::NSInteger tableViewNumberOfRowsInSection(platform::UITableView& tableView,
                                                     platform::NSInteger section) override;
  std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
      platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                        const platform::NSIndexPath& indexPath) override;

 private:
  std::filesystem::path folder_;
  Chosen chosen_;
  // The table's rows index this vector, so a change to it must be followed by reloadData().
  std::vector<std::filesystem::path> files_;
  // Null until viewDidLoad(), like empty_.
  std::shared_ptr<platform::UITableView> table_;
  std::shared_ptr<dajo::MH_V_EmptyDataView> empty_;
};

}  // namespace klyapp
