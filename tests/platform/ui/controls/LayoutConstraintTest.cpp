/*
 * Tests the two steps from visual format to frames. NSLayoutConstraint::constraints parses a
 * format string, looking up view and metric names in the maps it is given, and returns a list of
 * constraints or throws NSLayoutFormatError. NSLayoutEngine::layout then takes a container with
 * such a list and sets the frames of its subviews. A null item in a constraint stands for the
 * container.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls/NSLayoutConstraint.h"
#include "platform/ui/controls/NSLayoutEngine.h"
#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIView.h"

namespace platform {
namespace {

using Attribute = NSLayoutAttribute;
using Relation = NSLayoutRelation;

// The container is 300 by 200 points, with a and b as subviews at the origin. Their own sizes, 40
// by 30 and 50 by 60, matter wherever constraints leave a dimension open.
class LayoutConstraintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    container->addSubview(a);
    container->addSubview(b);
  }

  std::shared_ptr<UIView> container = std::make_shared<UIView>(CGRect(0, 0, 300, 200));
  std::shared_ptr<UIView> a = std::make_shared<UIView>(CGRect(0, 0, 40, 30));
  std::shared_ptr<UIView> b = std::make_shared<UIView>(CGRect(0, 0, 50, 60));
  NSLayoutConstraint::Views views{{"a", a}, {"b", b}};
};

TEST_F(LayoutConstraintTest, VisualFormatGivesEdgeSpacingAndAlignmentConstraints) {
  // A bare "-" beside the edge gives the standard 20 points, "-8-" gives 8, and "]|" with nothing
  // between gives 0.
  const auto horizontal =
      NSLayoutConstraint::constraints("H:|-[a]-8-[b]|", NSLayoutFormatOptions::none, {}, views);
  const std::vector<NSLayoutConstraint> expectedH{
      {a.get(), Attribute::leading, Relation::equal, nullptr, Attribute::leading, 1, 20},
      {b.get(), Attribute::leading, Relation::equal, a.get(), Attribute::trailing, 1, 8},
      {nullptr, Attribute::trailing, Relation::equal, b.get(), Attribute::trailing, 1, 0},
  };
  // Vectors compare element by element, so the order of the constraints, from left to right in the
  // format, is checked too.
  EXPECT_EQ(horizontal, expectedH);

  // "gap" is looked up in the metrics and becomes the constant 4. The alignment option adds one
  // constraint that ties b to a across the vertical axis.
  const auto vertical = NSLayoutConstraint::constraints(
      "V:[a]->=gap-[b]", NSLayoutFormatOptions::alignAllCenterX, {{"gap", 4}}, views);
  const std::vector<NSLayoutConstraint> expectedV{
      {b.get(), Attribute::top, Relation::greaterThanOrEqual, a.get(), Attribute::bottom, 1, 4},
      {b.get(), Attribute::centerX, Relation::equal, a.get(), Attribute::centerX, 1, 0},
  };
  EXPECT_EQ(vertical, expectedV);

  // A lone view touches neither an edge nor a neighbour, so there is nothing to constrain.
  EXPECT_TRUE(
      NSLayoutConstraint::constraints("H:[a]", NSLayoutFormatOptions::none, {}, views).empty());
}

TEST_F(LayoutConstraintTest, UnreadableFormatIsAClearError) {
  struct Case {
    const char* format;
    NSLayoutFormatOptions options;
    const char* reason;
  };
  // Each reason is a fragment that must occur in the error's text, not the full message.
  const Case cases[] = {
      {"", NSLayoutFormatOptions::none, "\"[\" or \"|\" is expected"},
      {"D:[a]", NSLayoutFormatOptions::none, "orientation must be H or V"},
      {"H:[a", NSLayoutFormatOptions::none, "\"]\" is expected"},
      {"H:[nobody]", NSLayoutFormatOptions::none, "no view is bound to the name \"nobody\""},
      {"H:[a]-[b", NSLayoutFormatOptions::none, "\"]\" is expected"},
      {"H:[a]-wide-[b]", NSLayoutFormatOptions::none, "no metric is bound to the name \"wide\""},
      {"H:[a]-10[b]", NSLayoutFormatOptions::none, "\"-\" is expected after a spacing"},
      {"H:[a]|[b]", NSLayoutFormatOptions::none, "may stand only at either end"},
      {"H:|", NSLayoutFormatOptions::none, "a view is expected"},
      {"H:||", NSLayoutFormatOptions::none, "a view is expected"},
      {"V:|-10-|", NSLayoutFormatOptions::none, "a view is expected"},
      {"H:[a(50)]", NSLayoutFormatOptions::none, "size predicates"},
      {"V:[a][b]", NSLayoutFormatOptions::alignAllLeft | NSLayoutFormatOptions::alignAllTop,
       "along the axis they are laid out on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    try {
      NSLayoutConstraint::constraints(c.format, c.options, {}, views);
      // Reached only when nothing was thrown. It records a failure without leaving the loop, so
      // the remaining formats are still tried.
      ADD_FAILURE() << "no error";
    } catch (const NSLayoutFormatError& error) {
      EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.reason();
      EXPECT_NE(std::string(error.what()).find(c.format), std::string::npos) << error.what();
    }
  }
}

TEST_F(LayoutConstraintTest, LayoutPassTurnsConstraintsIntoFrames) {
  auto constraints = NSLayoutConstraint::constraints("H:|-10-[a]->=0-[b]-10-|",
                                                     NSLayoutFormatOptions::none, {}, views);
  const auto vertical =
      NSLayoutConstraint::constraints("V:|[a]-5-[b]", NSLayoutFormatOptions::none, {}, views);
  constraints.insert(constraints.end(), vertical.begin(), vertical.end());
  // Null is the container, so the width is 300 * 0.25 = 75.
  constraints.push_back(
      {a.get(), Attribute::width, Relation::equal, nullptr, Attribute::width, 0.25, 0});
  // Names a view outside the container: left out.
  const auto stranger = std::make_shared<UIView>(CGRect(0, 0, 1, 1));
  // If it were applied, a would shrink to the stranger's height of 1 instead of keeping 30.
  constraints.push_back(
      {a.get(), Attribute::height, Relation::equal, stranger.get(), Attribute::height, 1, 0});

  // Horizontally a spans 10 to 10 + 75 = 85, b starts at 85 + 0 and ends at 300 - 10 = 290, which
  // makes it 205 wide. Vertically a starts at 0 with its height of 30, so b's top is 0 + 30 + 5 =
  // 35.
  NSLayoutEngine::layout(*container, constraints);
  // a: fixed left edge, width a quarter of the container, own height kept.
  EXPECT_EQ(a->frame(), CGRect(10, 0, 75, 30));
  // b: a plain view has no content size, so its open left edge meets the inequality's bound
  // and it stretches to the fixed right edge; its height is kept.
  EXPECT_EQ(b->frame(), CGRect(85, 35, 205, 60));
}

TEST_F(LayoutConstraintTest, LabelTakesItsWrappedTextHeight) {
  const auto label = std::make_shared<UILabel>();
  label->setFont(UIFont::systemFontOfSize(10));
  // Zero means no limit on lines, so the text may wrap as often as the width demands.
  label->setNumberOfLines(0);
  label->setText("aaaa bbbb cccc");
  container->addSubview(label);
  const NSLayoutConstraint::Views named{{"label", label}};
  auto constraints =
      NSLayoutConstraint::constraints("H:|-[label]", NSLayoutFormatOptions::none, {}, named);
  // With no second item or attribute the constant stands alone: a fixed width of 50.
  constraints.push_back(
      {label.get(), Attribute::width, Relation::equal, nullptr, Attribute::notAnAttribute, 1, 50});
  const auto vertical =
      NSLayoutConstraint::constraints("V:|-[label]", NSLayoutFormatOptions::none, {}, named);
  constraints.insert(constraints.end(), vertical.begin(), vertical.end());

  NSLayoutEngine::layout(*container, constraints);
  // The height of the text wrapped to the constrained width, not to the unbounded one.
  const CGFloat wrapped = textSize("aaaa bbbb cccc", UIFont::systemFontOfSize(10), 50, 0).height;
  // Makes sure the text really wraps at 50 points; on a single line the check below could not tell
  // a wrapped height from an unwrapped one.
  EXPECT_GT(wrapped, textSize("aaaa", UIFont::systemFontOfSize(10), 50, 0).height);
  // Both origins of 20 come from the standard spacing of "|-", and no constraint gives the height,
  // so it comes from the text.
  EXPECT_EQ(label->frame(), CGRect(20, 20, 50, wrapped));
}

}  // namespace
}  // namespace platform
