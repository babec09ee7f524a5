/*
 * Renders a scroll view over a white ground and reads single pixels to see where its content ends
 * up and what is cut off.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls/UIScrollView.h"
#include "platform/ui/render/ViewRenderer.h"
#include "tests/platform/ui/RenderChecks.h"

namespace platform {
namespace {

TEST(RenderTest, ScrollOffsetMovesTheContentAndTheScrollViewClipsIt) {
  auto ground = whiteGround(100, 100);
  auto scroll = std::make_shared<UIScrollView>(CGRect(0, 0, 100, 50));
  auto square = std::make_shared<UIView>(CGRect(0, 60, 100, 40));
  square->setBackgroundColor(UIColor::redColor());
  scroll->addSubview(square);
  ground->addSubview(scroll);

  // Below the scroll view's bounds: clipped away.
  EXPECT_TRUE(near(renderView(*ground, kScale).colorAtPoint({50, 70}), UIColor::whiteColor()));
  scroll->setContentSize({100, 200});
  // The square spans 60 to 100 in the content, so an offset of 50 brings it to 10 to 50: y 20 is
  // red, while y 5 still shows white.
  scroll->setContentOffset({0, 50});
  const RenderedImage image = renderView(*ground, kScale);
  EXPECT_TRUE(near(image.colorAtPoint({50, 20}), UIColor::redColor()));
  EXPECT_TRUE(near(image.colorAtPoint({50, 5}), UIColor::whiteColor()));
}

}  // namespace
}  // namespace platform
