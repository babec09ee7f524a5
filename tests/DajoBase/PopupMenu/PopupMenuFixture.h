#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DajoBase/PopupMenu.h"
#include "DajoBase/PopupMenuCell.h"
#include "DajoBase/Views/ScreenGeometry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/core/UIWindow.h"

namespace dajo::testing {

// A 375 x 667 screen with a key window, on virtual time, made once per process because the
// screen values and the key window are taken at first use.
class PopupMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool ready = [] {
      platform::Clock::setCurrent(std::make_shared<platform::VirtualClock>());
      platform::UIScreen::mainScreen().setBounds({0, 0, 375, 667});
      auto window = std::make_shared<platform::UIWindow>();
      window->makeKeyAndVisible();
      return mainWindow() == window;
    }();
    ASSERT_TRUE(ready);
  }

  void TearDown() override {
    runFor(1.0);
    while (!window().subviews().empty()) {
      window().subviews().back()->removeFromSuperview();
    }
  }

  static platform::UIWindow& window() { return *mainWindow(); }
  static void runFor(double seconds) {
    platform::RunLoop::main().runFor(platform::seconds(seconds));
  }

  static std::vector<std::string> titles(int count) {
    std::vector<std::string> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
      out.push_back("item " + std::to_string(i));
    }
    return out;
  }

  static bool isOnScreen(const platform::UIView& view) { return view.isDescendantOfView(window()); }

  static std::shared_ptr<PopupMenuCell> cellAt(PopupMenu& menu, platform::NSInteger row) {
    return std::dynamic_pointer_cast<PopupMenuCell>(
        menu.tableView()->cellForRowAtIndexPath({0, row}));
  }

  // The middle of a row of a menu whose arrow is on the top edge, in window coordinates.
  static platform::CGPoint rowCentre(PopupMenu& menu, platform::NSInteger row) {
    const auto rect = menu.tableView()->rectForRowAtIndexPath({0, row});
    return menu.tableView()->convertPointToView({rect.midX(), rect.midY()}, nullptr);
  }
};

}  // namespace dajo::testing
