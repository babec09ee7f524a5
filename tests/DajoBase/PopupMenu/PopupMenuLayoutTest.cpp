/*
 * Checks where a popup menu lands on the screen, which way its arrow points, and how its theme,
 * row and shadow settings take effect. A table of cases drives one parameterised test that fills
 * in a bare menu, applies the settings of the case and calls updateUI. The later tests go through
 * the show functions instead, which lay the menu out with the defaults before the settings
 * callback and again after it. An arrow position can therefore survive from the first layout and
 * give a frame that differs from the table.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "tests/DajoBase/PopupMenu/PopupMenuFixture.h"

namespace dajo::testing {
namespace {

using dajokit::MHPopupArrowDirection;
using platform::CGPoint;
using platform::CGRect;
using platform::UIColor;

// Input and expected result of one layout. The numbers come from rows 44 high and an arrow 10
// high, so three titles need 3 * 44 + 10 = 142. A centred menu is kept 10 away from the left and
// right screen edges.
struct LayoutCase {
  const char* name;
  CGPoint point;
  // No more than five rows show at once: eight titles get the same 5 * 44 = 220 high table as five
  // titles do.
  int titleCount;
  double menuWidth;
  // Runs after the point, titles and width are set and before updateUI. It stays empty when the
  // defaults are enough.
  std::function<void(PopupMenu&)> settings;
  CGRect frame;
  MHPopupArrowDirection arrowDirection;
  // True when the preferred side had no room and the opposite one was taken. A menu at y 515 ends
  // at 657 and stays below the point; at y 516 it would end at 658, so it moves up to 516 - 142 =
  // 374.
  bool isChangeDirection;
  // Distance of the tip from the menu's left edge for top and bottom arrows. With the point at x
  // 350 the menu is pushed back to x 245, so the tip sits at 350 - 245 = 105 instead of the
  // middle, 60.
  double arrowPosition;
  // For top and bottom arrows this is the tip as a fraction of the menu's size. A point at x 30
  // with the menu held at x 10 gives 20 / 120 across.
  CGPoint anchorPoint;
  // In the menu's own coordinates. A top arrow shifts the rows down by 10 and a left arrow shifts
  // them right by 10; bottom and right arrows enlarge the frame but leave the rows at the origin.
  CGRect tableFrame;
  bool bounces = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture already brings in the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class PopupMenuLayoutTest : public PopupMenuTest,
                            public ::testing::WithParamInterface<LayoutCase> {};

void priority(PopupMenu& menu, PopupMenuPriorityDirection direction) {
  menu.setPriorityDirection(direction);
}

// Without an arrow a gap of 10 remains between point and menu: the top is at 100 + 10 = 110 below,
// and the bottom at 458 + 132 = 590 for a point at 600. A width of zero leaves the anchor at its
// centre and ignores the offset of 8. A border of 2 adds 4 to the height, giving 146, and takes 4
// from the row width, giving 116.
const LayoutCase kCases[] = {
    {"CentredBelowThePoint",
     {100, 100},
     3,
     120,
     {},
     {40, 100, 120, 142},
     MHPopupArrowDirection::top,
     false,
     60,
     {0.5, 0},
     {0, 10, 120, 132}},
    {"PushedAgainstTheLeftMargin",
     {30, 100},
     3,
     120,
     {},
     {10, 100, 120, 142},
     MHPopupArrowDirection::top,
     false,
     20,
     {20.0 / 120, 0},
     {0, 10, 120, 132}},
    {"PushedAgainstTheRightMargin",
     {350, 100},
     3,
     120,
     {},
     {245, 100, 120, 142},
     MHPopupArrowDirection::top,
     false,
     105,
     {105.0 / 120, 0},
     {0, 10, 120, 132}},
    {"ExactFitBelowDoesNotFlip",
     {100, 515},
     3,
     120,
     {},
     {40, 515, 120, 142},
     MHPopupArrowDirection::top,
     false,
     60,
     {0.5, 0},
     {0, 10, 120, 132}},
    {"OnePointLowerFlipsAbove",
     {100, 516},
     3,
     120,
     {},
     {40, 374, 120, 142},
     MHPopupArrowDirection::bottom,
     true,
     60,
     {0.5, 1},
     {0, 0, 120, 132}},
    {"EightTitlesShowFiveAndBounce",
     {100, 100},
     8,
     120,
     {},
     {40, 100, 120, 230},
     MHPopupArrowDirection::top,
     false,
     60,
     {0.5, 0},
     {0, 10, 120, 220},
     true},
    {"FiveTitlesDoNotBounce",
     {100, 100},
     5,
     120,
     {},
     {40, 100, 120, 230},
     MHPopupArrowDirection::top,
     false,
     60,
     {0.5, 0},
     {0, 10, 120, 220},
     false},
    {"NoPriorityOpensBelowWithoutArrowRoom",
     {100, 100},
     3,
     120,
     [](PopupMenu& m) { priority(m, PopupMenuPriorityDirection::none); },
     {10, 110, 120, 132},
     MHPopupArrowDirection::none,
     false,
     0,
     {0, 0},
     {0, 0, 120, 132}},
    {"NoPriorityOpensAboveWithoutRoomBelow",
     {100, 600},
     3,
     120,
     [](PopupMenu& m) { priority(m, PopupMenuPriorityDirection::none); },
     {10, 458, 120, 132},
     MHPopupArrowDirection::none,
     true,
     0,
     {0, 1},
     {0, 0, 120, 132}},
    {"ZeroWidthSkipsAnchorAndOffset",
     {100, 100},
     3,
     0,
     [](PopupMenu& m) { m.setOffset(8); },
     {100, 100, 0, 142},
     MHPopupArrowDirection::top,
     false,
     0,
     {0.5, 0.5},
     {0, 10, 0, 132}},
    {"OffsetMovesATopArrowMenuDown",
     {100, 100},
     3,
     120,
     [](PopupMenu& m) { m.setOffset(8); },
     {40, 108, 120, 142},
     MHPopupArrowDirection::top,
     false,
     60,
     {0.5, 0},
     {0, 10, 120, 132}},
    {"OffsetMovesABottomArrowMenuUp",
     {100, 300},
     3,
     120,
     [](PopupMenu& m) {
       // The menu needs 142 above the point and 300 - 142 = 158 leaves enough room, so this
       // priority is kept and nothing flips.
       priority(m, PopupMenuPriorityDirection::bottom);
       // The offset moves the menu away from the point, here upwards from 158 to 150.
       m.setOffset(8);
     },
     {40, 150, 120, 142},
     MHPopupArrowDirection::bottom,
     false,
     60,
     {0.5, 1},
     {0, 0, 120, 132}},
    {"BottomPriorityFlipsBelowNearTheTop",
     {100, 100},
     3,
     120,
     [](PopupMenu& m) { priority(m, PopupMenuPriorityDirection::bottom); },
     {40, 100, 120, 142},
     MHPopupArrowDirection::top,
     true,
     60,
     {0.5, 0},
     {0, 10, 120, 132}},
    {"LeftArrowOpensRightOfThePoint",
     {100, 300},
     3,
     120,
     [](PopupMenu& m) { priority(m, PopupMenuPriorityDirection::left); },
     {100, 300, 130, 132},
     MHPopupArrowDirection::left,
     false,
     0,
     {0, 1},
     {10, 0, 120, 132}},
    {"LeftPriorityFlipsNearTheRightEdge",
     {300, 300},
     3,
     120,
     [](PopupMenu& m) { priority(m, PopupMenuPriorityDirection::left); },
     {170, 300, 130, 132},
     MHPopupArrowDirection::right,
     true,
     0,
     {0, 1},
     {0, 0, 120, 132}},
    {"RightArrowOpensLeftOfThePoint",
     {200, 300},
     3,
     120,
     [](PopupMenu& m) { priority(m, PopupMenuPriorityDirection::right); },
     {70, 300, 130, 132},
     MHPopupArrowDirection::right,
     false,
     0,
     {0, 1},
     {0, 0, 120, 132}},
    {"RightPriorityFlipsNearTheLeftEdge",
     {50, 300},
     3,
     120,
     [](PopupMenu& m) { priority(m, PopupMenuPriorityDirection::right); },
     {50, 300, 130, 132},
     MHPopupArrowDirection::left,
     true,
     0,
     {0, 1},
     {10, 0, 120, 132}},
    {"BorderAddsToTheHeightAndInsetsTheRows",
     {100, 100},
     3,
     120,
     [](PopupMenu& m) { m.setBorderWidth(2); },
     {40, 100, 120, 146},
     MHPopupArrowDirection::top,
     false,
     60,
     {0.5, 0},
     {2, 12, 116, 136}},
    {"TallerRowsRelayOut",
     {100, 100},
     3,
     120,
     [](PopupMenu& m) { m.setItemHeight(30); },
     {40, 100, 120, 100},
     MHPopupArrowDirection::top,
     false,
     60,
     {0.5, 0},
     {0, 10, 120, 90}},
};

// The layout on its own, on a menu that has not been laid out before.
TEST_P(PopupMenuLayoutTest, PlacesTheMenuAndItsArrow) {
  const auto& c = GetParam();
  auto menu = std::make_shared<PopupMenu>();
  menu->setPoint(c.point);
  menu->setTitles(titles(c.titleCount));
  menu->setItemWidth(c.menuWidth);
  // Calling an empty std::function throws std::bad_function_call, so cases without settings must
  // be skipped here.
  if (c.settings) {
    c.settings(*menu);
  }
  menu->updateUI();
  EXPECT_EQ(menu->frame(), c.frame);
  EXPECT_EQ(menu->arrowDirection(), c.arrowDirection);
  EXPECT_EQ(menu->isChangeDirection(), c.isChangeDirection);
  // The anchor is the result of a division such as 105 / 120, so these comparisons allow for
  // rounding in the last digits.
  EXPECT_DOUBLE_EQ(menu->arrowPosition(), c.arrowPosition);
  EXPECT_DOUBLE_EQ(menu->layer().anchorPoint().x, c.anchorPoint.x);
  EXPECT_DOUBLE_EQ(menu->layer().anchorPoint().y, c.anchorPoint.y);
  EXPECT_EQ(menu->tableView()->frame(), c.tableFrame);
  EXPECT_EQ(menu->tableView()->bounces(), c.bounces);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PopupMenuLayoutTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The anchor's rectangle is converted through its parent: 20 + 30 and 30 + 20 put its origin at
// (50, 50) in the window. The menu's point is then the middle of the edge it opens from.
TEST_F(PopupMenuTest, AViewAnchorPointsAtItsEdgeInWindowCoordinates) {
  auto holder = std::make_shared<platform::UIView>(CGRect{20, 30, 200, 200});
  auto anchor = std::make_shared<platform::UIView>(CGRect{30, 20, 100, 40});
  holder->addSubview(anchor);
  window().addSubview(holder);

  // With the default side the point is the middle of the bottom edge, x 50 + 100 / 2 = 100 and y
  // 50 + 40 = 90.
  auto below = PopupMenu::showRelyOnView(*anchor, titles(3), std::nullopt, 120,
                                         std::weak_ptr<PopupMenuDelegate>{});
  EXPECT_EQ(below->relyRect(), (CGRect{50, 50, 100, 40}));
  EXPECT_EQ(below->point(), (CGPoint{100, 90}));
  EXPECT_EQ(below->frame(), (CGRect{40, 90, 120, 142}));

  // A menu 142 high has no room above an anchor whose top is at y 50, so it flips below and the
  // point ends up on the bottom edge again.
  auto above = PopupMenu::showRelyOnView(
      *anchor, titles(3), std::nullopt, 120, PopupMenu::DidSelectRow{},
      [](PopupMenu& m) { priority(m, PopupMenuPriorityDirection::bottom); });
  EXPECT_EQ(above->arrowDirection(), MHPopupArrowDirection::top);
  EXPECT_TRUE(above->isChangeDirection());
  EXPECT_EQ(above->point(), (CGPoint{100, 90}));

  // A left arrow uses the middle of the right edge, x 50 + 100 = 150 and y 50 + 40 / 2 = 70.
  auto beside = PopupMenu::showRelyOnView(
      *anchor, titles(3), std::nullopt, 120, PopupMenu::DidSelectRow{},
      [](PopupMenu& m) { priority(m, PopupMenuPriorityDirection::left); });
  EXPECT_EQ(beside->point(), (CGPoint{150, 70}));
  // The arrow position of the first layout, made with the default top side, is kept.
  EXPECT_DOUBLE_EQ(beside->arrowPosition(), 60);
  // The kept arrow position now counts downwards, so the top is at 70 - 60 = 10.
  EXPECT_EQ(beside->frame(), (CGRect{150, 10, 130, 132}));
}

// The callback records the priority it finds and checks the frame at that moment, which shows that
// a complete layout came first. The single entry in the list shows that it ran once.
TEST_F(PopupMenuTest, ShowLaysOutWithTheDefaultsBeforeTheSettingsAndAgainAfter) {
  std::vector<PopupMenuPriorityDirection> seen;
  auto menu = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120,
                                     PopupMenu::DidSelectRow{}, [&](PopupMenu& m) {
                                       seen.push_back(m.priorityDirection());
                                       EXPECT_EQ(m.frame(), (CGRect{40, 100, 120, 142}));
                                       priority(m, PopupMenuPriorityDirection::none);
                                     });
  EXPECT_EQ(seen, (std::vector{PopupMenuPriorityDirection::top}));
  EXPECT_EQ(menu->arrowDirection(), MHPopupArrowDirection::none);
  // A fresh menu without an arrow gets position 0 and x 10 in the table above. Here the 60 of the
  // first layout remains, and x stays at 40.
  EXPECT_DOUBLE_EQ(menu->arrowPosition(), 60);
  EXPECT_EQ(menu->frame(), (CGRect{40, 110, 120, 132}));
}

// A default view has an all-zero rectangle, which gives no edge to point at, so the point stays at
// (0, 0).
TEST_F(PopupMenuTest, AViewWithAnAllZeroRectangleKeepsThePointOfTheShowStep) {
  auto anchor = std::make_shared<platform::UIView>();
  window().addSubview(anchor);
  auto menu = PopupMenu::showRelyOnView(*anchor, titles(3), std::nullopt, 120,
                                        std::weak_ptr<PopupMenuDelegate>{});
  EXPECT_TRUE(menu->relyRect().isZero());
  EXPECT_EQ(menu->point(), (CGPoint{0, 0}));
  // Centring on x 0 would give -60, which the left margin raises to 10. The top stays at 0.
  EXPECT_EQ(menu->frame(), (CGRect{10, 0, 120, 142}));
}

// Both setters write the text colour, so the one called last decides. The cells are checked too,
// because they must take the final value from the menu.
TEST_F(PopupMenuTest, ThemeAssignedAfterTheTextColourWinsAndBeforeItLoses) {
  const UIColor red = UIColor::redColor();
  auto themed = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120,
                                       PopupMenu::DidSelectRow{}, [&](PopupMenu& m) {
                                         m.setTextColor(red);
                                         m.setType(PopupMenuType::dark);
                                       });
  EXPECT_EQ(themed->textColor(), UIColor::lightGrayColor());
  EXPECT_EQ(themed->backColor(), UIColor(0.25, 0.27, 0.29, 1.0));
  EXPECT_EQ(cellAt(*themed, 0)->textLabel()->textColor(), UIColor::lightGrayColor());

  auto custom = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120,
                                       PopupMenu::DidSelectRow{}, [&](PopupMenu& m) {
                                         m.setType(PopupMenuType::dark);
                                         m.setTextColor(red);
                                       });
  EXPECT_EQ(custom->textColor(), red);
  EXPECT_EQ(cellAt(*custom, 1)->textLabel()->textColor(), red);

  auto plain =
      PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120, PopupMenu::DidSelectRow{},
                             [&](PopupMenu& m) { m.setType(PopupMenuType::none); });
  EXPECT_EQ(plain->separatorColor(), UIColor::clearColor());
  EXPECT_EQ(cellAt(*plain, 0)->separatorColor(), UIColor::clearColor());
  EXPECT_EQ(plain->textColor(), UIColor::blackColor());
}

// Three icon names for five titles cover each way a row can lack an image: row 2 names a file that
// is not there, and rows 3 and 4 have no name at all.
TEST_F(PopupMenuTest, RowsShowTheirTitleFontAndIconWhenOneIsGiven) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("popup-icons-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"scan.png", "share.png"}) {
    // The temporary stream closes at the end of the statement, so the file is written before the
    // menu looks for it. The content is plain text; the test relies on the file being found, not
    // on real image data.
    std::ofstream(dir / name) << "icon";
  }
  platform::UIImage::addResourceDirectory(dir);

  auto menu = PopupMenu::showAtPoint(
      {100, 100}, titles(5), std::vector<std::string>{"scan", "share", "missing"}, 120,
      PopupMenu::DidSelectRow{}, [](PopupMenu& m) { m.setFontSize(13); });
  for (platform::NSInteger row = 0; row < 5; ++row) {
    const auto cell = cellAt(*menu, row);
    ASSERT_TRUE(cell) << row;
    EXPECT_EQ(cell->textLabel()->text(), "item " + std::to_string(row));
    EXPECT_EQ(cell->textLabel()->font(), platform::UIFont::systemFontOfSize(13));
    EXPECT_EQ(cell->textLabel()->numberOfLines(), 0);
    EXPECT_EQ(cell->backgroundColor(), UIColor::clearColor());
    EXPECT_EQ(cell->imageView()->image() != nullptr, row < 2) << row;
  }
  std::filesystem::remove_all(dir);
}

// The flag reads true from the start, yet the layer has no shadow until the setter is called, even
// with that same value.
TEST_F(PopupMenuTest, ShadowIsAppliedOnlyWhenAssigned) {
  auto untouched = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120,
                                          PopupMenu::DidSelectRow{}, {});
  EXPECT_TRUE(untouched->isShowShadow());
  EXPECT_EQ(untouched->layer().shadowOpacity(), 0);

  auto shadowed =
      PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120, PopupMenu::DidSelectRow{},
                             [](PopupMenu& m) { m.setIsShowShadow(true); });
  EXPECT_EQ(shadowed->layer().shadowOpacity(), 0.5F);
  EXPECT_EQ(shadowed->layer().shadowRadius(), 2);
  EXPECT_EQ(shadowed->layer().shadowOffset(), (platform::CGSize{0, 0}));

  // Switching it off has to reset the layer, not just the flag.
  shadowed->setIsShowShadow(false);
  EXPECT_EQ(shadowed->layer().shadowOpacity(), 0);
  EXPECT_EQ(shadowed->layer().shadowRadius(), 0);
}

}  // namespace
}  // namespace dajo::testing
