/*
 * Works a table view inside a window with synthetic taps and drags, and checks which rows it
 * shows, selects and scrolls to. One Rows object is both data source and delegate, and it records
 * what the table asks and reports: cells made, rows selected, scroll events. Touches are given in
 * window coordinates and the table starts at y 100, so positions in it are offset by that much.
 * What follows a drag, deceleration or bounce, is awaited by running the main run loop.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/ui/controls/UIScrollViewRefresh.h"
#include "platform/ui/controls/UITableView.h"
#include "platform/ui/core/UIWindow.h"

namespace platform {
namespace {

class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return count; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
      UITableView& table, const NSIndexPath& indexPath) override {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    // A cell is made only when the table has none to hand back, so `created` counts how many the
    // table really needed.
    if (!cell) {
      cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::value1, "row");
      ++created;
    }
    cell->textLabel()->setText("row " + std::to_string(indexPath.row));
    return cell;
  }
  void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) override {
    selected.push_back(indexPath.row);
  }
  // Only the first and the last event of a scroll are recorded, so two entries mean that it has
  // run its course.
  void scrollViewWillBeginDragging(UIScrollView&) override { events.emplace_back("begin-drag"); }
  void scrollViewDidEndDecelerating(UIScrollView&) override { events.emplace_back("end-decel"); }

  NSInteger count = 20;
  int created = 0;
  std::vector<NSInteger> selected;
  std::vector<std::string> events;
};

class TableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual clock is made current before the table gets its rows or any touch, so that no
    // scroll is timed by another clock.
    Clock::setCurrent(clock);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
  }

  std::vector<NSInteger> visibleRowNumbers() {
    std::vector<NSInteger> out;
    for (const auto& indexPath : table->indexPathsForVisibleRows())
      out.push_back(indexPath.row);
    return out;
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect(0, 0, 375, 667));
  // At 44 points a row, the height of 220 shows exactly five rows, between y 100 and 320 of the
  // window.
  std::shared_ptr<UITableView> table = std::make_shared<UITableView>(CGRect(0, 100, 200, 220));
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(TableViewTest, ShowsTheRowsOnScreenAndReusesCellsThatScrollAway) {
  // Row 5 begins at 220, right on the lower edge, and does not count as visible.
  EXPECT_EQ(visibleRowNumbers(), (std::vector<NSInteger>{0, 1, 2, 3, 4}));
  EXPECT_EQ(table->contentSize().height, 20 * 44);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->frame(), CGRect(0, 88, 200, 44));
  // A row off screen has no cell, even though the row exists.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 7}), nullptr);

  std::set<UITableViewCell*> seen;
  // Steps of half a row stop in turn on five whole rows and on six, the outer two cut in half. The
  // last stop is 880 - 220 = 660, the end of the content.
  for (CGFloat y = 0; y <= 20 * 44 - 220; y += 22) {
    table->setContentOffset({0, y});
    for (const auto& cell : table->visibleCells())
      seen.insert(cell.get());
  }
  EXPECT_EQ(visibleRowNumbers(), (std::vector<NSInteger>{15, 16, 17, 18, 19}));
  EXPECT_EQ(*table->cellForRowAtIndexPath({0, 19})->textLabel()->text(), "row 19");
  // At offset 22 the table shows 22 to 242, which touches rows 0 to 5: six cells are enough for
  // all twenty rows.
  EXPECT_LE(rows->created, 6);
  // Each cell made turned up on screen, and the same ones kept coming back.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(rows->created));
}

TEST_F(TableViewTest, ReloadAsksAgainAndFooterFollowsTheLastRow) {
  auto footer = std::make_shared<UIView>(CGRect(0, 0, 10, 30));
  table->setTableFooterView(footer);
  rows->count = 2;
  table->reloadData();
  EXPECT_EQ(visibleRowNumbers(), (std::vector<NSInteger>{0, 1}));
  // The footer keeps its height of 30 but takes the table's width, 200 instead of 10, and starts
  // below two rows, at 2 * 44 = 88.
  EXPECT_EQ(footer->frame(), CGRect(0, 88, 200, 30));
  EXPECT_EQ(table->contentSize().height, 88 + 30);
  // A new row height moves the footer at once, to 2 * 50 = 100, without another reload.
  table->setRowHeight(50);
  EXPECT_EQ(footer->frame().origin.y, 100);
  table->setFrame({0, 100, 200, 0});
  EXPECT_TRUE(table->indexPathsForVisibleRows().empty());
}

TEST_F(TableViewTest, TapSelectsTheRowUnderTheFingerAndDeselectClearsIt) {
  // That is y 237 in the window and 137 in the table, five points into row 3, which spans 132 to
  // 176.
  window->tap({20, 100 + 44 * 3 + 5});
  EXPECT_EQ(rows->selected, (std::vector<NSInteger>{3}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());
  table->deselectRowAtIndexPath({0, 3}, true);
  EXPECT_FALSE(table->indexPathForSelectedRow());
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 3})->isSelected());
}

TEST_F(TableViewTest, DraggingScrollsAndDecelerationEndsOnTheRunLoop) {
  // Far enough that the cell under the finger scrolls away and is reused mid-drag.
  window->drag({20, 315}, {20, 15}, 10);
  EXPECT_TRUE(rows->selected.empty());
  // The finger went up from 315 to 15 and the content followed it point for point.
  EXPECT_EQ(table->contentOffset().y, 300);
  EXPECT_TRUE(table->isDecelerating());
  EXPECT_EQ(rows->events, (std::vector<std::string>{"begin-drag"}));
  // The end of the deceleration is reported from the run loop, not from within drag.
  RunLoop::main().runUntil([&] { return rows->events.size() == 2; });
  EXPECT_EQ(rows->events.back(), "end-decel");
}

TEST_F(TableViewTest, PullingPastTheTopBouncesBackOrStopsWithoutBounce) {
  window->drag({20, 150}, {20, 250});
  // Past the top the content still follows the finger in full, so 100 points down give an offset
  // of -100.
  EXPECT_EQ(table->contentOffset().y, -100);
  RunLoop::main().runUntil([&] { return !table->isDecelerating(); });
  EXPECT_EQ(table->contentOffset().y, 0);
  table->setBounces(false);
  window->drag({20, 150}, {20, 250});
  EXPECT_EQ(table->contentOffset().y, 0);
}

// A finger pulls the header down, a short list too: let go past the header's height it starts
// refreshing, short of it nothing happens.
TEST_F(TableViewTest, AFingerPullingTheRefreshHeaderFarEnoughStartsARefresh) {
  // Two rows fill only 88 of the 220 points, so there is nothing to scroll and only the pull can
  // move the content.
  rows->count = 2;
  table->reloadData();
  int refreshes = 0;
  const auto header = std::make_shared<RefreshHeader>();
  header->setRefreshingTarget(table->lifetime(), [&] { ++refreshes; });
  installRefreshHeader(*table, header);
  window->drag({20, 150}, {20, 150 + RefreshHeader::kHeight - 10});
  // The first pull has to settle back to the top; otherwise the second would start from a leftover
  // offset and its distance would be wrong.
  RunLoop::main().runUntil([&] { return !table->isDecelerating(); });
  EXPECT_EQ(refreshes, 0);
  window->drag({20, 150}, {20, 150 + RefreshHeader::kHeight + 10});
  // The refresh starts as the finger lifts, before the run loop turns.
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(header->isRefreshing());
}

}  // namespace
}  // namespace platform
