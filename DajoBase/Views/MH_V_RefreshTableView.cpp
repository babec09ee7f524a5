/*
 * Styles the table's pull-down header and load-more footer, and decides when the footer shows. The
 * two make functions are reached through the base's lazy getters, so they run when no control is
 * stored yet and read the styling values at that moment. resetLoadMoreData works later, on
 * whichever footer is installed in the view.
 */
#include "DajoBase/Views/MH_V_RefreshTableView.h"

#include "DajoKit/UIColor+Hex.h"
#include "platform/ui/core/UIScreen.h"

namespace dajo {

MH_V_RefreshTableView::MH_V_RefreshTableView(platform::CGRect frame,
                                             platform::UITableViewStyle style)
    : MH_V_RefreshList(frame, style),
      minNumberToShowNoMore_(1),
      defaultRefreshHeaderTextColor_(platform::UIColor::grayColor()),
      defaultRefreshFooterTextColor_(dajokit::colorWithHexString("#999999", 1.0)),
      defaultRefreshHeaderTitleFontSize_(platform::UIFont::systemFontOfSize(14)),
      defaultRefreshHeaderTimeFontSize_(platform::UIFont::systemFontOfSize(10)) {}

void MH_V_RefreshTableView::hideFooter() {
  if (const auto footer = installedFooter())
    footer->setHidden(true);
}

void MH_V_RefreshTableView::resetLoadMoreData(bool noMore, std::int64_t total) {
  const auto footer = installedFooter();
  if (!footer)
    return;
  footer->setHidden(false);
  if (noMore) {
    footer->endRefreshingWithNoMoreData();
    // The comparison is strict: with the default of 1, a total of 0 hides the footer and a total
    // of 1 leaves it visible. It must follow setHidden(false) above, which would undo it.
    if (minNumberToShowNoMore() > total)
      footer->setHidden(true);
  } else {
    footer->resetNoMoreData();
  }
}

std::shared_ptr<platform::RefreshHeader> MH_V_RefreshTableView::makeRefreshHeader() {
  auto header = std::make_shared<platform::RefreshHeader>();
  header->stateLabel()->setFont(defaultRefreshHeaderTitleFontSize());
  header->stateLabel()->setTextColor(defaultRefreshHeaderTextColor());
  header->lastUpdatedTimeLabel()->setHidden(true);
  // A fixed copy in the list's own style; it does not follow later updates.
  auto time = std::make_shared<platform::UILabel>();
  time->setText(header->lastUpdatedTimeLabel()->text());
  time->setTextAlignment(platform::NSTextAlignment::center);
  time->setTextColor(defaultRefreshHeaderTextColor());
  time->setFont(defaultRefreshHeaderTimeFontSize());
  // The width is the main screen's, not the table's, so the text is centred for a table as wide as
  // the screen.
  time->setFrame({{0, 35}, {platform::UIScreen::mainScreen().bounds().size.width, 20}});
  header->addSubview(time);
  return header;
}

std::shared_ptr<platform::RefreshAutoFooter> MH_V_RefreshTableView::makeRefreshFooter() {
  auto footer = std::make_shared<platform::RefreshAutoFooter>();
  if (const auto color = defaultRefreshFooterTextColor())
    footer->stateLabel()->setTextColor(*color);
  footer->stateLabel()->setFont(platform::UIFont::systemFontOfSize(14));
  return footer;
}

}  // namespace dajo
