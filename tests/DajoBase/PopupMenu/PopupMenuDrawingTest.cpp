/*
 * Reads back the drawing operations that the menu and its cells record in their layers, and checks
 * paths, colours and separator lines. A test shows a menu, lets a display pass or the run loop
 * bring it up to date, and then inspects the layer contents. The separator tests compare the
 * isShowSeparator flag with the lines really drawn as the list opens, scrolls and settles.
 */
#include <variant>

#include "DajoKit/UIBezierPath+Popup.h"
#include "tests/DajoBase/PopupMenu/PopupMenuFixture.h"

namespace dajo::testing {
namespace {

using platform::CGFillPath;
using platform::CGRect;
using platform::CGStrokePath;
using platform::UIColor;

// The separator lines a cell drew: the rectangles filled at its bottom.
std::vector<const CGFillPath*> separatorFills(const platform::UIView& cell) {
  // The pointers refer into the cell's layer contents, so use them before the cell draws again or
  // goes away.
  std::vector<const CGFillPath*> out;
  for (const auto& op : cell.layer().contents()) {
    if (const auto* fill = std::get_if<CGFillPath>(&op)) {
      const CGRect bounds = fill->path.bounds();
      // Exact bounds tell the half-point strip along the bottom edge from any other fill in the
      // cell.
      if (bounds == CGRect(0, cell.bounds().size.height - 0.5, cell.bounds().size.width, 0.5)) {
        out.push_back(fill);
      }
    }
  }
  return out;
}

TEST_F(PopupMenuTest, OutlineIsFilledAndStrokedWithTheMenusColours) {
  const UIColor border = UIColor::redColor();
  auto menu = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120,
                                     PopupMenu::DidSelectRow{}, [&](PopupMenu& m) {
                                       m.setType(PopupMenuType::dark);
                                       m.setBorderWidth(1.5);
                                       m.setBorderColor(border);
                                       m.setCornerRadius(8);
                                     });
  // Runs the pending drawing, so the contents read below reflect the settings made in the closure.
  window().displayIfNeeded();

  const auto& ops = menu->layer().contents();
  // The fill has to come first: a stroke is centred on its path, so a later fill would cover the
  // inner half of the border.
  ASSERT_EQ(ops.size(), 2u);
  const auto* fill = std::get_if<CGFillPath>(&ops[0]);
  const auto* stroke = std::get_if<CGStrokePath>(&ops[1]);
  ASSERT_TRUE(fill && stroke);

  // Both operations must use the path that bezierPath builds from the same settings. The menu is
  // centred on x 100 and 120 wide, so its left edge is at 40 and the point lies 60 into it.
  const auto expected = dajokit::bezierPath({120, 145}, platform::UIRectCorner::allCorners, 8, 1.5,
                                            border, UIColor(0.25, 0.27, 0.29, 1.0), 60, 15, 10,
                                            dajokit::MHPopupArrowDirection::top);
  EXPECT_EQ(fill->path, expected);
  EXPECT_EQ(fill->color, UIColor(0.25, 0.27, 0.29, 1.0));
  EXPECT_EQ(fill->blendMode, platform::CGBlendMode::normal);
  EXPECT_EQ(stroke->path, expected);
  EXPECT_EQ(stroke->color, border);
  EXPECT_EQ(stroke->lineWidth, 1.5);
  EXPECT_EQ(menu->backgroundColor(), UIColor::clearColor());
}

TEST_F(PopupMenuTest, RowsDrawABottomSeparatorExceptTheLastVisibleOne) {
  auto menu = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120,
                                     PopupMenu::DidSelectRow{}, {});
  window().displayIfNeeded();

  for (platform::NSInteger row = 0; row < 2; ++row) {
    const auto fills = separatorFills(*cellAt(*menu, row));
    ASSERT_EQ(fills.size(), 1u) << row;
    EXPECT_EQ(fills[0]->color, UIColor::lightGrayColor());
    EXPECT_EQ(fills[0]->blendMode, platform::CGBlendMode::normal);
    EXPECT_EQ(fills[0]->alpha, 1.0);
  }
  EXPECT_FALSE(cellAt(*menu, 2)->isShowSeparator());
  EXPECT_TRUE(separatorFills(*cellAt(*menu, 2)).empty());
}

TEST_F(PopupMenuTest, DraggingShowsTheLastSeparatorAndSettlingHidesTheNewLastOne) {
  auto menu = PopupMenu::showAtPoint({100, 100}, titles(8), std::nullopt, 120,
                                     PopupMenu::DidSelectRow{}, {});
  runFor(0.3);
  // Five of the eight rows fit, so row 4 is the last visible one when the menu opens.
  const auto lastAtShow = cellAt(*menu, 4);
  ASSERT_TRUE(lastAtShow);
  EXPECT_FALSE(lastAtShow->isShowSeparator());

  const auto from = rowCentre(*menu, 3);
  // The finger moves up 100 points in two steps, and row 4 must get its separator back while the
  // finger is still down.
  window().touchBegan(from);
  window().touchMoved({from.x, from.y - 20});
  window().touchMoved({from.x, from.y - 100});
  EXPECT_TRUE(lastAtShow->isShowSeparator());
  // The flag is checked before this display pass and the drawn line after it.
  window().displayIfNeeded();
  EXPECT_EQ(separatorFills(*lastAtShow).size(), 1u);

  // Lifting at the last position adds no movement, so the list rests at offset 100, the distance
  // dragged. Row 7 is then the last visible row and loses its line, while row 4 keeps the one it
  // regained.
  window().touchEnded({from.x, from.y - 100});
  runFor(0.1);
  EXPECT_DOUBLE_EQ(menu->tableView()->contentOffset().y, 100);
  const auto lastAfterScroll = cellAt(*menu, 7);
  ASSERT_TRUE(lastAfterScroll);
  EXPECT_FALSE(lastAfterScroll->isShowSeparator());
  EXPECT_TRUE(cellAt(*menu, 4)->isShowSeparator());
}

TEST_F(PopupMenuTest, AMenuWithoutRowsShowsWithoutTouchingSeparators) {
  auto menu =
      PopupMenu::showAtPoint({100, 100}, {}, std::nullopt, 120, PopupMenu::DidSelectRow{}, {});
  runFor(0.3);
  // With no visible rows there is no last cell whose separator could be hidden, and showing must
  // still finish. The frame is centred as usual, 100 - 120 / 2 = 40, and its height comes down to
  // 10.
  EXPECT_TRUE(menu->tableView()->indexPathsForVisibleRows().empty());
  EXPECT_EQ(menu->frame(), (CGRect{40, 100, 120, 10}));
  EXPECT_TRUE(isOnScreen(*menu));
}

}  // namespace
}  // namespace dajo::testing
