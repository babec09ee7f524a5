/*
 * Checks that the screen size and main window are fixed by their first use, also when several
 * threads race for it, and that the rectangle accessors do plain arithmetic. Bounds and key window
 * must therefore be set up before the first call in each screen test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "DajoBase/Views/RectAccessors.h"
#include "DajoBase/Views/ScreenGeometry.h"
#include "platform/ui/core/UIApplication.h"
#include "platform/ui/core/UIScreen.h"

namespace dajo {
namespace {

using platform::CGRect;
using platform::UIApplication;
using platform::UIScreen;
using platform::UIWindow;

// Every test runs in its own process, so each sees the values' first use.

TEST(ScreenGeometryTest, ValuesAreTakenAtFirstUseAndNeverChange) {
  UIScreen::mainScreen().setBounds({0, 0, 320, 568});
  auto key = std::make_shared<UIWindow>();
  key->makeKeyAndVisible();
  EXPECT_EQ(screenWidth(), 320);
  EXPECT_EQ(screenHeight(), 568);
  EXPECT_EQ(mainWindow(), key);

  // Turning the screen and making another window key would change all three answers if they were
  // read afresh.
  UIScreen::mainScreen().setBounds({0, 0, 568, 320});
  auto later = std::make_shared<UIWindow>();
  later->makeKeyAndVisible();
  EXPECT_EQ(screenWidth(), 320);
  EXPECT_EQ(screenHeight(), 568);
  EXPECT_EQ(mainWindow(), key);
}

TEST(ScreenGeometryTest, RacingFirstUsesAllSeeOneWindow) {
  auto key = std::make_shared<UIWindow>();
  key->makeKeyAndVisible();
  // Sized before the threads start, so the references they hold stay valid and each writes to its
  // own slot.
  std::vector<std::shared_ptr<UIWindow>> seen(8);
  std::vector<std::thread> threads;
  threads.reserve(seen.size());
  for (auto& slot : seen)
    threads.emplace_back([&slot] { slot = mainWindow(); });
  // The slots may be read only after all threads are joined, and destroying a joinable thread
  // would end the program.
  for (auto& t : threads)
    t.join();
  for (const auto& window : seen)
    EXPECT_EQ(window, key);
}

TEST(ScreenGeometryTest, WithoutAKeyWindowAScreenSizedWindowStandsIn) {
  ASSERT_EQ(UIApplication::sharedApplication().keyWindow(), nullptr);
  const auto window = mainWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->frame(), UIScreen::mainScreen().bounds());
  EXPECT_EQ(mainWindow(), window);
}

// Negative sizes are not normalised, unlike in Core Graphics' own accessors. With x 10 and width
// -30 the right edge is 10 - 30 = -20, left of the left edge.
TEST(RectAccessorsTest, ReadTheRectangleAsGiven) {
  struct Case {
    CGRect rect;
    double left = 0, top = 0, right = 0, bottom = 0;
  };
  for (const auto& c :
       {Case{{10, 20, 30, 40}, 10, 20, 40, 60}, Case{{10, 20, -30, 40}, 10, 20, -20, 60},
        Case{{-5, -5, 0, -10}, -5, -5, -5, -15}}) {
    EXPECT_EQ(rectX(c.rect), c.left);
    EXPECT_EQ(rectLeft(c.rect), c.left);
    EXPECT_EQ(rectY(c.rect), c.top);
    EXPECT_EQ(rectTop(c.rect), c.top);
    EXPECT_EQ(rectRight(c.rect), c.right);
    EXPECT_EQ(rectBottom(c.rect), c.bottom);
    EXPECT_EQ(rectWidth(c.rect), c.rect.size.width);
    EXPECT_EQ(rectHeight(c.rect), c.rect.size.height);
  }
}

}  // namespace
}  // namespace dajo
