/*
 * Lists the regular files of one folder and passes the path of the tapped one to a callback.
 * reload() does the reading: it rebuilds files_, sorts it and refreshes the views, and the table
 * callbacks then use the row number as an index into that vector. The folder is not watched, so a
 * change on disk shows after the next reload(), which runs when the view loads and on a tap on the
 * empty view.
 */
#include "apps/kly-app/FilesScreen.h"

#include <algorithm>

#include "platform/ui/controls/NSIndexPath.h"
#include "platform/ui/controls/UITableViewCell.h"
#include "platform/ui/core/UILabel.h"

namespace klyapp {

namespace {

constexpr const char* kCellIdentifier = "file";

// Asked for when a cell is filled, not when the folder is read, so a file deleted in between shows
// "?". The error_code overload keeps that case from throwing.
std::string sizeText(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? std::string("?") : std::to_string(size) + " bytes";
}

}  // namespace

FilesScreen::FilesScreen(std::filesystem::path folder, Chosen chosen)
    : MH_VC_BaseViewController(std::nullopt, std::nullopt),
      folder_(std::move(folder)),
      chosen_(std::move(chosen)) {
  setTitle("Send a file");
}

void FilesScreen::viewDidLoad() {
  MH_VC_BaseViewController::viewDidLoad();
  using platform::UIViewAutoresizing;
  const auto root = view();
  const platform::CGRect bounds = root->bounds();
  // The navigation lays the screen's view out below its bar.
  const platform::CGRect content{0, 0, bounds.size.width, bounds.size.height};
  table_ = std::make_shared<platform::UITableView>(content);
  table_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                              UIViewAutoresizing::flexibleHeight);
  const auto self = std::static_pointer_cast<FilesScreen>(shared_from_this());
  table_->setDataSource(std::static_pointer_cast<platform::UITableViewDataSource>(self));
  table_->setDelegate(std::static_pointer_cast<platform::UITableViewDelegate>(self));
  root->addSubview(table_);
  empty_ = std::make_shared<dajo::MH_V_EmptyDataView>(content);
  empty_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                              UIViewAutoresizing::flexibleHeight);
  empty_->setRefreshData([this] { reload(); });
  root->addSubview(empty_);
  reload();
}

// A folder that cannot be opened sets `error`, and the loop body never runs. An entry whose type
// cannot be read is left out, and the listing goes on, because increment() overwrites `error`
// before the loop tests it again.
void FilesScreen::reload() {
  files_.clear();
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error)) {
      files_.push_back(it->path());
    }
  }
  // A directory iterator gives no particular order. All paths share the same folder, so sorting
  // them orders the rows by file name, by character code: "B.bin" comes before "a.bin".
  std::sort(files_.begin(), files_.end());
  // Before viewDidLoad() there are no views, and only files_ is updated. table_ stands for both,
  // as empty_ is made in the same call before its first reload().
  if (table_) {
    table_->reloadData();
    empty_->setHidden(!files_.empty());
    empty_->setEmptyText(error ? "Cannot read " + folder_.string() + ": " + error.message()
                               : "No files in " + folder_.string() + "\nTap here to look again");
  }
}

platform::NSInteger FilesScreen::tableViewNumberOfRowsInSection(platform::UITableView&,
                                                                platform::NSInteger) {
  return static_cast<platform::NSInteger>(files_.size());
}

std::shared_ptr<platform::UITableViewCell> FilesScreen::tableViewCellForRowAtIndexPath(
    platform::UITableView& tableView, const platform::NSIndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<platform::UITableViewCell>(platform::UITableViewCellStyle::value1,
                                                       kCellIdentifier);
  }
  const auto row = static_cast<std::size_t>(indexPath.row);
  // Guards against a row asked for after files_ has become shorter.
  if (row < files_.size()) {
    cell->textLabel()->setText(files_[row].filename().string());
    cell->detailTextLabel()->setText(sizeText(files_[row]));
  }
  return cell;
}

void FilesScreen::tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                                   const platform::NSIndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, false);
  const auto row = static_cast<std::size_t>(indexPath.row);
  // An empty callback is allowed; a tap then only deselects the row.
  if (row < files_.size() && chosen_) {
    // The callback may pop this screen: keep what it needs.
    const Chosen chosen = chosen_;
    const std::filesystem::path file = files_[row];
    chosen(file);
  }
}

}  // namespace klyapp
