/*
 * Builds the gallery's pictures of the empty-data view and of the refreshing list. Each scene is a
 * table of shots, and each shot gets a new window and view, so no state carries over from one
 * picture to the next. The list shots differ only in a function that puts the finished list into
 * its state just before the picture is taken. The first picture that cannot be written ends the
 * run.
 */
#include "DajoBase/Views/MH_V_EmptyDataView.h"
#include "DajoBase/Views/MH_V_RefreshTableView.h"
#include "platform/ui/controls/UIScrollViewRefresh.h"
#include "platform/ui/controls/UITableViewDataSource.h"
#include "platform/ui/core/UIWindow.h"
#include "tools/gallery/Scenes.h"

namespace gallery {

namespace {

using platform::CGRect;
using platform::NSIndexPath;
using platform::NSInteger;
using platform::UITableView;
using platform::UITableViewCell;

constexpr CGRect kScreen{0, 0, 375, 667};

// Six devices found by a scan.
class Devices : public platform::UITableViewDataSource {
 public:
  // The same six is passed to resetLoadMoreData as the item count below; keep the two equal.
  NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return 6; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
      UITableView& table, const NSIndexPath& indexPath) override {
    // A reused cell may still hold another row's content, so both texts and the colour are set on
    // each call, not only for new cells.
    auto cell = table.dequeueReusableCellWithIdentifier("device");
    if (!cell)
      cell = std::make_shared<UITableViewCell>(platform::UITableViewCellStyle::value1, "device");
    cell->textLabel()->setText("BX726-" + std::to_string(indexPath.row + 1));
    // Row 0 reads -40 dBm and row 5, at -40 - 35, reads -75 dBm.
    cell->detailTextLabel()->setText(std::to_string(-40 - 7 * indexPath.row) + " dBm");
    cell->detailTextLabel()->setTextColor(platform::UIColor::grayColor());
    return cell;
  }
};

bool emptyScenes(Gallery& gallery) {
  struct Shot {
    const char* name;
    const char* caption;
    const char* text;
  };
  const Shot shots[] = {
      {"empty-short", "Picture above the middle, a short text below it", "暂无数据"},
      {"empty-wrapping", "A long text wraps onto centred lines, growing downwards",
       "No bridge chip was found nearby. Make sure the chip is powered and advertising, then tap "
       "anywhere to scan again. 附近没有找到设备，请确认设备已通电后点击重试。"},
  };
  for (const auto& shot : shots) {
    auto window = std::make_shared<platform::UIWindow>(kScreen);
    window->setBackgroundColor(platform::UIColor::whiteColor());
    auto view = std::make_shared<dajo::MH_V_EmptyDataView>(kScreen);
    view->setEmptyText(shot.text);
    window->addSubview(view);
    if (!gallery.take(shot.name, "Empty-data view", shot.caption, *window))
      return false;
  }
  return true;
}

bool refreshScenes(Gallery& gallery) {
  struct Shot {
    const char* name;
    const char* caption;
    std::function<void(dajo::MH_V_RefreshTableView&)> state;
  };
  using List = dajo::MH_V_RefreshTableView;
  // These functions use the installed header and footer without a null check, so they may run only
  // after both have been set up.
  const Shot shots[] = {
      {"refresh-idle", "Idle, the footer shown after a reset that can load more",
       [](List& list) { list.resetLoadMoreData(false, 6); }},
      {"refresh-pulling", "Pulled down part way: the styled header shows its title and time copy",
       [](List& list) {
         // The list's offset and the header's drag are set by separate calls; the two distances
         // have to agree for the picture to show one pull.
         list.setContentOffset({0, -40});
         platform::installedRefreshHeader(list)->drag(40);
       }},
      {"refresh-release", "Pulled past the header, not yet let go: release to refresh",
       [](List& list) {
         list.setContentOffset({0, -platform::RefreshHeader::kHeight - 10});
         platform::installedRefreshHeader(list)->drag(platform::RefreshHeader::kHeight + 10);
       }},
      {"refresh-refreshing", "Pulled past the header: refreshing, the footer hidden",
       [](List& list) {
         // The footer is first put in the state of the idle shot, so its absence from this picture
         // comes from the refresh.
         list.resetLoadMoreData(false, 6);
         platform::installedRefreshHeader(list)->pull(platform::RefreshHeader::kHeight);
         list.setContentOffset({0, -platform::RefreshHeader::kHeight});
       }},
      {"refresh-loading-more", "Scrolled to the end: the footer loads more",
       [](List& list) {
         list.resetLoadMoreData(false, 6);
         platform::installedRefreshFooter(list)->scrolledToEnd();
       }},
      {"refresh-no-more", "No more data, with at least minNumberToShowNoMore items",
       [](List& list) { list.resetLoadMoreData(true, 6); }},
  };
  // Held here for the whole loop, so the data source outlives each list that uses it.
  const auto devices = std::make_shared<Devices>();
  for (const auto& shot : shots) {
    auto window = std::make_shared<platform::UIWindow>(kScreen);
    window->setBackgroundColor(platform::UIColor::whiteColor());
    auto list = std::make_shared<List>(kScreen);
    list->setDataSource(devices);
    // Empty handlers load nothing and report no end, so a refresh or a load is still under way
    // when the picture is taken.
    list->setRefreshHeaderHandler([] {});
    list->setRefreshFooterHandler([] {});
    window->addSubview(list);
    // Rows first, so that the footer is placed below them.
    list->layoutIfNeeded();
    list->setTableViewRefreshHeader();
    list->setTableViewRefreshFooter();
    // Last step before the picture: rows, header and footer are all in place by now.
    shot.state(*list);
    if (!gallery.take(shot.name, "Refresh list", shot.caption, *window))
      return false;
  }
  return true;
}

}  // namespace

bool listScenes(Gallery& gallery) {
  return emptyScenes(gallery) && refreshScenes(gallery);
}

}  // namespace gallery
