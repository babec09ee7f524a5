/*
 * Draws the fixture's window with a popup menu in it and checks single pixels of the image. One
 * test follows the arrow from its tip inwards for different placements, the other measures the
 * lines between rows. View positions are in points and image rows and columns in pixels, so kScale
 * links the two.
 */
#include <cmath>

#include "platform/ui/render/ViewRenderer.h"
#include "tests/DajoBase/PopupMenu/PopupMenuFixture.h"

namespace dajo::testing {
namespace {

using platform::CGPoint;
using platform::UIColor;

constexpr double kScale = 2;
const UIColor kDarkFill(0.25, 0.27, 0.29, 1.0);

// The tolerance of 0.02 per channel is about five steps out of 255, which leaves room for rounding
// in the image.
bool near(const UIColor& a, const UIColor& b) {
  constexpr double tolerance = 0.02;
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

TEST_F(PopupMenuTest, ArrowTipPixelLiesInsideTheOutlineInTheFillColour) {
  struct Case {
    const char* name = "";
    CGPoint point;
    PopupMenuPriorityDirection priority = PopupMenuPriorityDirection::top;
    CGPoint inward;  // one step from the tip into the arrow
  };
  // A 120-point menu centred on x 30 would run from -30 to 90, and on x 350 from 290 to 410 on a
  // 375-point screen, yet the tip must stay on the given point. At y 640 only 27 points remain
  // below, so the menu flips above it and inward points up.
  const Case cases[] = {
      {"top", {100, 100}, PopupMenuPriorityDirection::top, {0, 1}},
      {"top at the left screen edge", {30, 100}, PopupMenuPriorityDirection::top, {0, 1}},
      {"top at the right screen edge", {350, 100}, PopupMenuPriorityDirection::top, {0, 1}},
      {"bottom", {200, 500}, PopupMenuPriorityDirection::bottom, {0, -1}},
      {"flipped to the bottom at the screen's foot",
       {200, 640},
       PopupMenuPriorityDirection::top,
       {0, -1}},
      {"left", {100, 300}, PopupMenuPriorityDirection::left, {1, 0}},
      {"right", {300, 300}, PopupMenuPriorityDirection::right, {-1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto menu = PopupMenu::showAtPoint(c.point, titles(3), std::nullopt, 120,
                                       PopupMenu::DidSelectRow{}, [&](PopupMenu& m) {
                                         m.setType(PopupMenuType::dark);
                                         m.setPriorityDirection(c.priority);
                                         m.setArrowPosition(22);  // used by side arrows only
                                       });
    const auto image = platform::renderView(window(), kScale);
    // Walks from the tip along the inward step: for the bottom case at (200, 500), a distance of 6
    // samples (200, 494) and -1.5 samples (200, 501.5), just outside.
    const auto at = [&](double distance) {
      return image.colorAtPoint(
          {c.point.x + c.inward.x * distance, c.point.y + c.inward.y * distance});
    };
    EXPECT_TRUE(near(at(1.5), kDarkFill));
    EXPECT_TRUE(near(at(6), kDarkFill));
    // Beyond the tip only the tinted mask lies.
    EXPECT_FALSE(near(at(-1.5), kDarkFill));
    // The menu and its mask are removed separately, and both must go before the next case, or they
    // would still be drawn in its image.
    menu->removeFromSuperview();
    menu->menuBackView()->removeFromSuperview();
  }
}

TEST_F(PopupMenuTest, SeparatorIsOneDevicePixelRowUnderEveryRowButTheLastVisible) {
  auto menu = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120,
                                     PopupMenu::DidSelectRow{}, {});
  const auto image = platform::renderView(window(), kScale);
  const double x = menu->frame().maxX() - 10;  // clear of the titles
  for (platform::NSInteger row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const auto rect = menu->tableView()->rectForRowAtIndexPath({0, row});
    const double bottom = menu->tableView()->convertPointToView({0, rect.maxY()}, nullptr).y;
    // Half a point is one pixel at scale 2, so this is the last pixel row of the cell: a bottom
    // edge at 150 gives 299. Rounding keeps a result just under a whole number from landing one
    // row too high.
    const int line = static_cast<int>(std::lround((bottom - 0.5) * kScale));
    const int column = static_cast<int>(x * kScale);
    const bool shown = row < 2;
    EXPECT_EQ(near(image.pixel(column, line), UIColor::lightGrayColor()), shown);
    // White directly above, and below where a line is shown, proves that the line is a single
    // pixel thick.
    EXPECT_TRUE(near(image.pixel(column, line - 1), UIColor::whiteColor()));
    if (shown) {
      EXPECT_TRUE(near(image.pixel(column, line + 1), UIColor::whiteColor()));
    } else {
      // Not being grey is too weak for the last row; the pixel must have the plain background
      // colour.
      EXPECT_TRUE(near(image.pixel(column, line), UIColor::whiteColor()));
    }
  }
}

}  // namespace
}  // namespace dajo::testing
