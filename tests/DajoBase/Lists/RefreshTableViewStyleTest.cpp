/*
 * Checks how the table view styles the refresh header and footer that it makes, and which controls
 * it installs. The controls are made on the first call of their getters, which read the default
 * colours at that moment, so colours have to be set before a getter or an install call. The tests
 * compare labels directly, including the extra time label that the table adds to its header, and
 * then confirm that a footer supplied from outside is the one that gets installed.
 */
#include <gtest/gtest.h>

#include "DajoBase/Views/MH_V_RefreshTableView.h"
#include "platform/ui/core/UIScreen.h"

namespace dajo {
namespace {

using platform::UIColor;
using platform::UIFont;

// The header's own labels are its first subviews; the list adds its time line after them.
std::shared_ptr<platform::UILabel> addedTimeLine(const platform::RefreshHeader& header) {
  // Relies on the added label being the last subview. The cast gives null when the last subview is
  // some other kind of view, and back() needs at least one subview.
  return std::dynamic_pointer_cast<platform::UILabel>(header.subviews().back());
}

TEST(RefreshTableViewStyleTest, DefaultsStyleTheHeaderAndFooter) {
  auto table = std::make_shared<MH_V_RefreshTableView>(platform::CGRect(0, 0, 375, 600));
  EXPECT_EQ(table->minNumberToShowNoMore(), 1);
  EXPECT_EQ(table->defaultRefreshFooterTextColor(),
            UIColor(0x99 / 255.0, 0x99 / 255.0, 0x99 / 255.0, 1.0));

  const auto header = table->refreshHeader();
  // A second call must return the same object, or styling and installation could act on different
  // headers.
  EXPECT_EQ(table->refreshHeader(), header);
  EXPECT_EQ(header->stateLabel()->font(), UIFont::systemFontOfSize(14));
  EXPECT_EQ(header->stateLabel()->textColor(), UIColor::grayColor());
  EXPECT_TRUE(header->lastUpdatedTimeLabel()->isHidden());
  const auto time = addedTimeLine(*header);
  // Confirms that the helper found the added label and not the hidden built-in one, which would
  // make the text comparison below trivial.
  ASSERT_NE(time, header->lastUpdatedTimeLabel());
  EXPECT_EQ(time->text(), header->lastUpdatedTimeLabel()->text());
  EXPECT_EQ(time->frame(),
            platform::CGRect(0, 35, platform::UIScreen::mainScreen().bounds().size.width, 20));
  EXPECT_EQ(time->font(), UIFont::systemFontOfSize(10));
  EXPECT_EQ(time->textColor(), UIColor::grayColor());
  EXPECT_EQ(time->textAlignment(), platform::NSTextAlignment::center);

  const auto footer = table->refreshFooter();
  EXPECT_EQ(footer->stateLabel()->textColor(), *table->defaultRefreshFooterTextColor());
  EXPECT_EQ(footer->stateLabel()->font(), UIFont::systemFontOfSize(14));
}

TEST(RefreshTableViewStyleTest, StyleIsReadOnceWhenTheControlsAreMade) {
  auto table = std::make_shared<MH_V_RefreshTableView>();
  table->setDefaultRefreshHeaderTextColor(UIColor::redColor());
  // Without a colour the footer keeps its own, so the expected value is read from a newly made
  // plain footer.
  table->setDefaultRefreshFooterTextColor(std::nullopt);
  const auto header = table->refreshHeader();
  const auto footer = table->refreshFooter();
  EXPECT_EQ(header->stateLabel()->textColor(), UIColor::redColor());
  EXPECT_EQ(footer->stateLabel()->textColor(),
            std::make_shared<platform::RefreshAutoFooter>()->stateLabel()->textColor());

  // The header already exists, so a later change of the default must not recolour it.
  table->setDefaultRefreshHeaderTextColor(UIColor::blackColor());
  EXPECT_EQ(header->stateLabel()->textColor(), UIColor::redColor());

  // The time line is a copy: a finished refresh updates only the header's own label.
  table->setTableViewRefreshHeader();
  const auto before = addedTimeLine(*header)->text();
  header->pull(100);
  table->endHeaderRefersh();
  EXPECT_NE(header->lastUpdatedTimeLabel()->text(), before);
  EXPECT_EQ(addedTimeLine(*header)->text(), before);
}

TEST(RefreshTableViewStyleTest, ReplacedControlsAreTheOnesInstalled) {
  auto table = std::make_shared<MH_V_RefreshTableView>();
  const auto own = std::make_shared<platform::RefreshAutoFooter>();
  // Replaces the footer before anything is installed; the install call must use this object and
  // not make another.
  table->setRefreshFooter(own);
  table->setTableViewRefreshFooter();
  EXPECT_EQ(platform::installedRefreshFooter(*table), own);
  table->setTableViewRefreshFooter();  // installing twice keeps one footer
  int footers = 0;
  for (const auto& view : table->subviews()) {
    // Adds one for each subview that is an auto footer, since a successful cast compares as true,
    // which counts as 1.
    footers += std::dynamic_pointer_cast<platform::RefreshAutoFooter>(view) != nullptr;
  }
  EXPECT_EQ(footers, 1);
}

}  // namespace
}  // namespace dajo
