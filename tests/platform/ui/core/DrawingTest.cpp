/*
 * Checks that drawing is recorded as a list of operations which a test can read back. Badge fills
 * and strokes paths in draw(), and displayIfNeeded() leaves the resulting operations in its
 * layer's contents. A label inside it is displayed in the same pass but records into its own
 * layer.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/core/CGContext.h"
#include "platform/ui/core/UILabel.h"

namespace platform {
namespace {

class Badge : public UIView {
 public:
  using UIView::UIView;
  void draw(const CGRect& rect) override {
    ++draws;
    UIBezierPath circle;
    // For the 40 by 30 badge the centre is (20, 15), so the circle's bounds start at x 10 and are
    // 20 wide.
    circle.addArcWithCenter({rect.midX(), rect.midY()}, 10, 0, 2 * std::numbers::pi, true);
    circle.setLineWidth(2);
    UIColor::redColor().setFill();
    UIColor::blackColor().setStroke();
    circle.fill();
    circle.stroke();
    // The circle is already recorded with red, so changing the fill colour here affects only the
    // line that follows.
    UIColor::whiteColor().setFill();
    UIBezierPath::bezierPathWithRect({0, rect.size.height - 0.5, rect.size.width, 0.5})
        .fillWithBlendMode(CGBlendMode::normal, 1.0);
  }
  // Tells a real redraw from a display pass that found nothing marked.
  int draws = 0;
};

TEST(DrawingTest, RecordsWhatEachMarkedViewDrew) {
  auto badge = std::make_shared<Badge>(CGRect(0, 0, 40, 30));
  auto label = std::make_shared<UILabel>(CGRect(0, 0, 40, 20));
  label->setText("hi");
  label->setFont(UIFont::systemFontOfSize(12));
  badge->addSubview(label);
  badge->displayIfNeeded();

  const auto& ops = badge->layer().contents();
  // The circle's fill, its stroke and the line, in drawing order. The label's text is not among
  // them.
  ASSERT_EQ(ops.size(), 3u);
  const auto& fill = std::get<CGFillPath>(ops[0]);
  EXPECT_EQ(fill.color, UIColor::redColor());
  const CGRect circle = fill.path.bounds();
  EXPECT_NEAR(circle.origin.x, 10, 1e-9);
  EXPECT_NEAR(circle.size.width, 20, 1e-9);
  EXPECT_NEAR(circle.size.height, 20, 1e-9);
  const auto& stroke = std::get<CGStrokePath>(ops[1]);
  EXPECT_EQ(stroke.color, UIColor::blackColor());
  EXPECT_EQ(stroke.lineWidth, 2);
  const auto& line = std::get<CGFillPath>(ops[2]);
  EXPECT_EQ(line.path.bounds(), CGRect(0, 29.5, 40, 0.5));
  EXPECT_EQ(line.color, UIColor::whiteColor());
  EXPECT_EQ(line.blendMode, CGBlendMode::normal);

  const auto& text = std::get<CGDrawText>(label->layer().contents().at(0));
  EXPECT_EQ(text.text, "hi");
  EXPECT_EQ(text.font, UIFont::systemFontOfSize(12));

  // Nothing has been marked since the first pass, so draw() is not called again until
  // setNeedsDisplay().
  badge->displayIfNeeded();
  EXPECT_EQ(badge->draws, 1);
  badge->setNeedsDisplay();
  badge->displayIfNeeded();
  EXPECT_EQ(badge->draws, 2);
}

TEST(DrawingTest, PathsDrawnOutsideAnyContextAreDropped) {
  EXPECT_EQ(CGContext::current(), nullptr);
  UIBezierPath::bezierPathWithRect({0, 0, 1, 1}).fill();  // no crash, nothing to record into
  CGContext context;
  {
    // Makes the context current until the end of the block, after which there is none again.
    CGContext::Scope scope(context);
    UIBezierPath::bezierPathWithRect({0, 0, 1, 1}).fill();
  }
  EXPECT_EQ(context.operations().size(), 1u);
  EXPECT_EQ(CGContext::current(), nullptr);
}

}  // namespace
}  // namespace platform
