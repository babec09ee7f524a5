/*
 * Turns the link's advertisers into table rows, and their absence into an explanatory view,
 * without keeping a copy: row count, cells and footer are read from the link each time. Link
 * events and the end of loading lead to refresh(), which redraws from that shared list. A pull on
 * the list or a tap on the empty view restarts the scan, and a tap on a row hands that row's
 * peripheral to the link. The views are made in viewDidLoad(), so refresh() does nothing before
 * that.
 */
#include "apps/kly-app/DevicesScreen.h"

#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/controls/NSIndexPath.h"
#include "platform/ui/controls/RefreshHeader.h"
#include "platform/ui/controls/UITableViewCell.h"
#include "platform/ui/core/UIPanGestureRecognizer.h"

namespace klyapp {

namespace {

constexpr const char* kCellIdentifier = "advertiser";
constexpr platform::CGFloat kRowHeight = 64;
constexpr platform::CGFloat kFooterHeight = 40;

std::string countText(std::size_t count) {
  return count == 1 ? "1 device" : std::to_string(count) + " devices";
}

}  // namespace

DevicesScreen::DevicesScreen(std::shared_ptr<BridgeLink> link)
    : MH_VC_BaseViewController(std::nullopt, std::nullopt), link_(std::move(link)) {
  setTitle("Devices");
}

// The data source and delegate are made with shared_from_this(), so a shared_ptr must already own
// the screen when its view loads. The closing refresh() shows whatever the link found before the
// views existed.
void DevicesScreen::viewDidLoad() {
  MH_VC_BaseViewController::viewDidLoad();
  using platform::UIViewAutoresizing;
  const auto root = view();
  const platform::CGRect bounds = root->bounds();
  // The navigation lays the screen's view out below its bar.
  const platform::CGRect content{0, 0, bounds.size.width, bounds.size.height};

  table_ = std::make_shared<dajo::MH_V_RefreshTableView>(content);
  table_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                              UIViewAutoresizing::flexibleHeight);
  table_->setRowHeight(kRowHeight);
  table_->setDataSource(std::static_pointer_cast<platform::UITableViewDataSource>(
      std::static_pointer_cast<DevicesScreen>(shared_from_this())));
  table_->setDelegate(std::static_pointer_cast<platform::UITableViewDelegate>(
      std::static_pointer_cast<DevicesScreen>(shared_from_this())));
  table_->setTableViewRefreshHeader();
  table_->setRefreshHeaderHandler([this] { rescan(); });
  table_->panGestureRecognizer()->addTarget(
      lifetime(), [this](platform::UIGestureRecognizer& gesture) { followPull(gesture); });
  footer_ =
      std::make_shared<platform::UILabel>(platform::CGRect{0, 0, bounds.size.width, kFooterHeight});
  footer_->setTextAlignment(platform::NSTextAlignment::center);
  footer_->setTextColor(platform::UIColor::grayColor());
  footer_->setFont(platform::UIFont::systemFontOfSize(14));
  table_->setTableFooterView(footer_);
  root->addSubview(table_);

  empty_ = std::make_shared<dajo::MH_V_EmptyDataView>(content);
  empty_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                              UIViewAutoresizing::flexibleHeight);
  empty_->setRefreshData([this] { rescan(); });
  root->addSubview(empty_);
  refresh();
}

// Drives the refresh header by hand from the pan: the distance pulled so far while the finger
// moves, the final distance on release. A refresh under way, or a list scrolled away from its top,
// leaves the header alone.
void DevicesScreen::followPull(platform::UIGestureRecognizer& gesture) {
  using State = platform::UIGestureRecognizer::State;
  const auto& pan = static_cast<platform::UIPanGestureRecognizer&>(gesture);
  const auto header = table_->refreshHeader();
  // The list scrolls only when it is longer than the screen, so the pull is read from the
  // finger, from the top of the list.
  if (!header || header->isRefreshing() || table_->contentOffset().y > 0) {
    return;
  }
  if (pan.state() == State::changed) {
    header->drag(pan.translation().y);
  } else if (pan.state() == State::ended) {
    header->pull(pan.translation().y);
  }
}

void DevicesScreen::rescan() {
  link_->rescan();
  // The spinner is taken down by time, whatever the scan has found by then. The closure holds a
  // raw `this`, so the lifetime token has to be checked before table_ is touched.
  platform::RunLoop::main().schedule(
      platform::seconds(kRescanSeconds),
      [weak = lifetime(), this] {
        if (!weak.expired()) {
          table_->endHeaderRefersh();
        }
      },
      this);
}

void DevicesScreen::refresh() {
  // The link can report advertisers before the view has loaded, because the screen may be
  // registered as an observer first.
  if (!table_) {
    return;
  }
  const std::size_t count = link_->advertisers().size();
  table_->reloadData();
  footer_->setText(countText(count));
  const bool none = count == 0;
  empty_->setHidden(!none);
  if (none) {
    // An empty reason means a scan is running, so the text asks for patience; otherwise the link's
    // reason stands above the hint.
    const std::string& reason = link_->unavailableReason();
    empty_->setEmptyText(reason.empty()
                             ? "Looking for bridge chips…\nPull down or tap here to scan again"
                             : reason + "\nTap here to scan again");
  }
}

void DevicesScreen::linkAdvertisersChanged() {
  refresh();
}

void DevicesScreen::linkConnectFailed(const std::string& message) {
  dajo::showFailedMessage(*this, message);
}

platform::NSInteger DevicesScreen::tableViewNumberOfRowsInSection(platform::UITableView&,
                                                                  platform::NSInteger) {
  return static_cast<platform::NSInteger>(link_->advertisers().size());
}

std::shared_ptr<platform::UITableViewCell> DevicesScreen::tableViewCellForRowAtIndexPath(
    platform::UITableView& tableView, const platform::NSIndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<platform::UITableViewCell>(platform::UITableViewCellStyle::subtitle,
                                                       kCellIdentifier);
  }
  const auto& advertisers = link_->advertisers();
  const auto row = static_cast<std::size_t>(indexPath.row);
  // The link's list can shrink between a reload and this request. A row past its end gets the cell
  // as it is instead of an out-of-range read.
  if (row < advertisers.size()) {
    const Advertiser& advertiser = advertisers[row];
    cell->textLabel()->setText(advertiser.name + "   " + std::to_string(advertiser.rssi) + " dBm");
    cell->detailTextLabel()->setText(advertiser.fieldsText());
    cell->detailTextLabel()->setNumberOfLines(2);
  }
  return cell;
}

void DevicesScreen::tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                                     const platform::NSIndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  const auto& advertisers = link_->advertisers();
  const auto row = static_cast<std::size_t>(indexPath.row);
  // Only an idle link takes a connection, so a second tap during an attempt changes nothing beyond
  // the deselection.
  if (row >= advertisers.size() || link_->state() != BridgeLink::State::idle) {
    return;
  }
  // Copied, because the vector belongs to the link: a change to it while the spinner is shown or
  // the connection starts would leave a reference dangling.
  const Advertiser advertiser = advertisers[row];
  // KlyApp::linkConnected() hides this spinner on success; a failure arrives in
  // linkConnectFailed().
  dajo::showLoadingWithText(*this, "Connecting to " + advertiser.name);
  link_->connect(advertiser.peripheral);
}

}  // namespace klyapp
