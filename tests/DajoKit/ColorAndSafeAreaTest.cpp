/*
 * Checks how colours are built from 0 to 255 components and from hex text, and which window
 * supplies the top safe height of a controller.
 */
#include <gtest/gtest.h>

#include "DajoKit/UIColor+Hex.h"
#include "DajoKit/UIViewController+SafeArea.h"
#include "platform/ui/core/UIApplication.h"
#include "platform/ui/core/UIWindow.h"

namespace dajokit {
namespace {

using platform::UIColor;

TEST(ColorTest, ComponentsAreOnA255Scale) {
  EXPECT_EQ(colorWithRGBA(168, 168, 168, 1.0), UIColor(168 / 255.0, 168 / 255.0, 168 / 255.0, 1));
  // 51 / 255 is 0.2; alpha is passed through unscaled.
  EXPECT_EQ(colorWithRGBA(255, 0, 51, 0.5), UIColor(1, 0, 0.2, 0.5));
}

TEST(ColorTest, HexTextGivesAColourOnlyWhenItReads) {
  EXPECT_EQ(colorWithHexString("#999999", 1.0), colorWithRGBA(0x99, 0x99, 0x99, 1.0));
  EXPECT_EQ(colorWithHexString("#0aFf10", 0.3), colorWithRGBA(0x0a, 0xff, 0x10, 0.3));
  // Exactly a hash and six hex digits are accepted. The last two entries have the right length,
  // but hold a space or a sign that common number parsers would let through.
  for (const char* bad :
       {"", "#", "999999", "#99999", "#9999999", "#99999g", "# 99999", "#-99999"}) {
    EXPECT_FALSE(colorWithHexString(bad, 1.0)) << bad;
  }
}

TEST(SafeAreaTest, TopSafeHeightComesFromTheControllersWindowThenTheKeyWindow) {
  platform::UIViewController controller;
  EXPECT_EQ(topSafeHeight(controller), 0);

  auto key = std::make_shared<platform::UIWindow>();
  key->setSafeAreaInsets({47, 0, 34, 0});
  key->makeKeyAndVisible();
  EXPECT_EQ(topSafeHeight(controller), 47);

  auto other = std::make_shared<platform::UIWindow>();
  other->setSafeAreaInsets({20, 0, 0, 0});
  // Being in a window of its own now outranks the key window, so the answer drops from 47 to 20.
  other->addSubview(controller.view());
  EXPECT_EQ(topSafeHeight(controller), 20);
}

}  // namespace
}  // namespace dajokit
