/*
 * Checks how views are placed and related: frames under anchor points and transforms, conversion
 * of rectangles, autoresizing, moves within the tree and loading from an archive. Many expected
 * values are written as sums, so that each term can be traced to the origin, scale or bounds of
 * one view.
 */
#include <gtest/gtest.h>

#include "platform/ui/core/UINib.h"
#include "platform/ui/core/UIView.h"

namespace platform {
namespace {

// Scaling and converting round in floating point, so these results are compared within 1e-9. Tests
// use exact equality where a frame must come back unchanged.
void expectRectNear(const CGRect& actual, const CGRect& expected) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
  EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
  EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

TEST(ViewGeometryTest, AnchorPointMovesTheFrameUntilTheFrameIsWrittenBack) {
  auto view = std::make_shared<UIView>(CGRect(40, 100, 120, 142));
  const CGRect frame = view->frame();
  // The anchor is now 20 points from the left, on the top edge. The view's position stays at its
  // old centre, (100, 171), so the frame jumps to (80, 171).
  view->layer().setAnchorPoint({20.0 / 120.0, 0});
  EXPECT_NE(view->frame(), frame);
  // Writing the frame moves the position to suit the new anchor.
  view->setFrame(frame);
  EXPECT_EQ(view->frame(), frame);  // exactly, not merely close
  // A scale now shrinks the view towards the anchor: the top edge and the anchor's x stay.
  view->setTransform(CGAffineTransform::makeScale(0.1, 0.1));
  // The anchor's x is 60 in the parent. The 20 points to its left shrink to 2, so the frame starts
  // at 58.
  expectRectNear(view->frame(), CGRect(40 + 20 - 2, 100, 12, 14.2));
  view->setTransform(CGAffineTransform::identity());
  expectRectNear(view->frame(), frame);
}

TEST(ViewGeometryTest, ConvertsRectanglesBetweenViewsOfOneTree) {
  auto root = std::make_shared<UIView>(CGRect(0, 0, 375, 667));
  auto outer = std::make_shared<UIView>(CGRect(10, 20, 200, 300));
  auto inner = std::make_shared<UIView>(CGRect(5, 7, 50, 60));
  auto scrolled = std::make_shared<UIView>(CGRect(100, 0, 100, 100));
  root->addSubview(outer);
  outer->addSubview(inner);
  root->addSubview(scrolled);
  scrolled->setBounds({0, 40, 100, 100});  // content moved up by 40

  // A null view stands for the top of the tree, so the result equals converting to the root: 10 +
  // 5 and 20 + 7.
  expectRectNear(inner->convertRectToView(inner->bounds(), nullptr), CGRect(15, 27, 50, 60));
  expectRectNear(inner->convertRectToView(inner->bounds(), root.get()), CGRect(15, 27, 50, 60));
  // (1, 2) in inner is (16, 29) in the root. Leaving out scrolled's x of 100 and adding its bounds
  // origin of 40 gives (-84, 69).
  expectRectNear(inner->convertRectToView(CGRect(1, 2, 3, 4), scrolled.get()),
                 CGRect(15 + 1 - 100, 27 + 2 + 40, 3, 4));
  // The same conversion asked for from the other end must give the same rectangle.
  expectRectNear(scrolled->convertRectFromView(CGRect(1, 2, 3, 4), inner.get()),
                 CGRect(15 + 1 - 100, 27 + 2 + 40, 3, 4));

  outer->setTransform(CGAffineTransform::makeScale(2, 2));  // about outer's centre (110, 170)
  // The left edge lies 95 points left of the centre and the top 143 above it; doubled, they land
  // at -80 and -116.
  expectRectNear(inner->convertRectToView(inner->bounds(), nullptr),
                 CGRect(110 + (15 - 110) * 2, 170 + (27 - 170) * 2, 100, 120));
  // The way back has to undo both the scale and the shifted bounds.
  const CGRect back = inner->convertRectFromView(
      inner->convertRectToView(CGRect(3, 4, 10, 10), scrolled.get()), scrolled.get());
  expectRectNear(back, CGRect(3, 4, 10, 10));
}

TEST(ViewGeometryTest, FlexibleSubviewsFollowTheirSuperviewsSize) {
  auto parent = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
  auto filling = std::make_shared<UIView>(CGRect(10, 10, 80, 80));
  filling->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                               UIViewAutoresizing::flexibleHeight);
  auto pinnedRight = std::make_shared<UIView>(CGRect(70, 0, 20, 20));
  pinnedRight->setAutoresizingMask(UIViewAutoresizing::flexibleLeftMargin);
  parent->addSubview(filling);
  parent->addSubview(pinnedRight);
  // The masks act when the superview's size changes, so the subviews are added first. It grows by
  // 100 and 50: the filling view takes both, and the other keeps its right gap of 10, so its x is
  // 200 - 10 - 20 = 170.
  parent->setFrame({0, 0, 200, 150});
  EXPECT_EQ(filling->frame(), CGRect(10, 10, 180, 130));
  EXPECT_EQ(pinnedRight->frame(), CGRect(170, 0, 20, 20));
}

TEST(ViewGeometryTest, HierarchyMovesViewsAndIgnoresCycles) {
  auto a = std::make_shared<UIView>();
  auto b = std::make_shared<UIView>();
  auto child = std::make_shared<UIView>();
  a->addSubview(child);
  // A view has one superview at a time, so this also takes the child out of `a`.
  b->addSubview(child);
  EXPECT_TRUE(a->subviews().empty());
  EXPECT_EQ(child->superview(), b);
  child->addSubview(b);  // would make a cycle
  EXPECT_TRUE(child->subviews().empty());
  // The child's link to its superview does not keep it alive; it reads as null once the last owner
  // lets go.
  b.reset();
  EXPECT_EQ(child->superview(), nullptr);
}

class Loaded : public UIView {
 public:
  using UIView::UIView;
  // Counted so that a test can tell one call from none or several.
  void awakeFromNib() override { ++awakened; }
  int awakened = 0;
};

TEST(ViewGeometryTest, LoadingFromAnArchiveDecodesThenAwakesOrGivesNothing) {
  NSCoder archive;
  archive.encode("frame", CGRect(1, 2, 3, 4));
  archive.encode("hidden", true);
  auto view = UINib::instantiate<Loaded>(archive);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->frame(), CGRect(1, 2, 3, 4));
  EXPECT_TRUE(view->isHidden());
  EXPECT_EQ(view->awakened, 1);

  NSCoder broken;
  // A value of the wrong type under a known key fails the whole load, rather than leaving a view
  // with a default frame.
  broken.encode("frame", std::string("not a rectangle"));
  EXPECT_EQ(UINib::instantiate<Loaded>(broken), nullptr);
}

}  // namespace
}  // namespace platform
