/*
 * Checks the popup outline as a path, without drawing it to a screen: its bounds, the place of the
 * arrow tip, rounded against square corners, and the colours and line width used when it is
 * painted. A last test covers the raw values of the arrow direction.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "DajoKit/UIBezierPath+Popup.h"
#include "platform/ui/core/CGContext.h"

namespace dajokit {
namespace {

using platform::CGPoint;
using platform::CGRect;
using platform::UIBezierPath;
using platform::UIColor;
using platform::UIRectCorner;
using D = MHPopupArrowDirection;

// Curved corners are computed in floating point, so the edges are compared with a small tolerance.
void expectRectNear(const CGRect& actual, const CGRect& expected) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
  EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
  EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

// Looks only at the end points of straight segments; get_if gives null for other elements. A
// corner that is rounded off is therefore not found, which the test without an arrow depends on.
bool passesThrough(const UIBezierPath& path, CGPoint point) {
  return std::any_of(path.elements().begin(), path.elements().end(), [&](const auto& element) {
    const auto* line = std::get_if<UIBezierPath::LineTo>(&element);
    return line && std::abs(line->point.x - point.x) < 1e-9 &&
           std::abs(line->point.y - point.y) < 1e-9;
  });
}

struct OutlineCase {
  D direction;
  // Measured along the arrow's side, from the left for top and bottom and from the top for left
  // and right. On a 120 by 142 outline, bottom with 105 puts the tip at (105, 142) and right with
  // 70 at (120, 70). A value past the end is held there: 500 on the right side becomes 142.
  double arrowPosition;
  CGPoint tip;
};

class PopupOutlineTest : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(PopupOutlineTest, FillsTheWholeSizeWithTheTipOnItsSide) {
  const auto& c = GetParam();
  const auto path =
      bezierPath({120, 142}, UIRectCorner::allCorners, 5, 1, UIColor::lightGrayColor(),
                 UIColor::whiteColor(), c.arrowPosition, 15, 10, c.direction);
  expectRectNear(path.bounds(), CGRect(0, 0, 120, 142));
  EXPECT_TRUE(passesThrough(path, c.tip));
}

INSTANTIATE_TEST_SUITE_P(
    EachSide, PopupOutlineTest,
    ::testing::Values(OutlineCase{D::top, 60, {60, 0}}, OutlineCase{D::top, 20, {20, 0}},
                      OutlineCase{D::bottom, 105, {105, 142}}, OutlineCase{D::left, 30, {0, 30}},
                      OutlineCase{D::right, 70, {120, 70}},
                      // A tip at the very corner stays inside the outline.
                      OutlineCase{D::top, 0, {0, 0}}, OutlineCase{D::right, 500, {120, 142}}));

// No space is set aside for an arrow and the position 60 has no effect, so the rectangle fills the
// full size. Only the top left corner is asked to be round.
TEST(PopupOutlineNoArrowTest, IsARoundedRectangleOfTheWholeSize) {
  const auto path = bezierPath({120, 132}, UIRectCorner::topLeft, 5, 0, std::nullopt, std::nullopt,
                               60, 15, 10, D::none);
  expectRectNear(path.bounds(), CGRect(0, 0, 120, 132));
  EXPECT_TRUE(passesThrough(path, {120, 0}));  // square corner
  EXPECT_FALSE(passesThrough(path, {0, 0}));   // rounded corner
}

TEST(PopupOutlineDrawingTest, FillPaintsTheBackgroundAndStrokeTheBorder) {
  platform::CGContext context;
  {
    // Makes the context current, so that fill and stroke, which take no context, record into it.
    platform::CGContext::Scope scope(context);
    const auto path = bezierPath({100, 50}, UIRectCorner::allCorners, 5, 2, UIColor::redColor(),
                                 UIColor::whiteColor(), 50, 15, 10, D::bottom);
    path.fill();
    path.stroke();
  }
  // The indexing below needs both entries, and std::get throws if either is of another kind, so
  // the order of fill and stroke is checked too.
  ASSERT_EQ(context.operations().size(), 2u);
  EXPECT_EQ(std::get<platform::CGFillPath>(context.operations()[0]).color, UIColor::whiteColor());
  const auto& stroke = std::get<platform::CGStrokePath>(context.operations()[1]);
  EXPECT_EQ(stroke.color, UIColor::redColor());
  EXPECT_EQ(stroke.lineWidth, 2);
}

TEST(ArrowDirectionTest, RawValuesRoundTripAndUnknownOnesAreAbsent) {
  for (std::uint8_t raw = 0; raw <= 4; ++raw) {
    // The next line dereferences the optional, so an absent value must stop the test here.
    ASSERT_TRUE(arrowDirectionFromRawValue(raw));
    EXPECT_EQ(rawValue(*arrowDirectionFromRawValue(raw)), raw);
  }
  EXPECT_EQ(arrowDirectionFromRawValue(2), D::bottom);
  EXPECT_FALSE(arrowDirectionFromRawValue(5));
}

}  // namespace
}  // namespace dajokit
