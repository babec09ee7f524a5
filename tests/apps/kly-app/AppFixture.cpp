/*
 * Finds things on screen by their text and taps them through the window, so the tests drive the
 * app by the same path as a finger. connect() builds on tapDevice() and then runs the loop until
 * the terminal exists and its overlay is gone; chooseFromMenu() finds the popup among the window's
 * subviews once it has opened. The taps and waits here run the main loop, so app, link and screens
 * move on during these calls.
 */
#include "tests/apps/kly-app/AppFixture.h"

#include "platform/ui/controls/NSIndexPath.h"
#include "platform/ui/controls/UITableViewCell.h"
#include "platform/ui/core/UILabel.h"

namespace klyapp::test {

void AppTest::tapDevice(const std::string& name) {
  const auto& advertisers = app->link()->advertisers();
  for (std::size_t row = 0; row < advertisers.size(); ++row) {
    if (advertisers[row].name == name) {
      // The index in advertisers() serves as the table row, so the list must show section 0 in the
      // same order as the link.
      const auto cell = app->devices()->tableView()->cellForRowAtIndexPath(
          platform::NSIndexPath::indexPathForRow(static_cast<platform::NSInteger>(row), 0));
      ASSERT_TRUE(cell) << name << " is not on screen";
      tap(*cell);
      return;
    }
  }
  FAIL() << "no row for " << name;
}

std::shared_ptr<TerminalScreen> AppTest::connect(const std::string& name) {
  tapDevice(name);
  // gtest's ASSERT macros work only in functions returning void, so the checks here are EXPECT.
  EXPECT_TRUE(runUntil([&] { return app->terminal() != nullptr; }, 5)) << name;
  // The success overlay takes the taps while it is up.
  EXPECT_TRUE(runUntil([&] { return overlayText(*app->terminal()).empty(); }, 5));
  return app->terminal();
}

void AppTest::typeOnKeyboard(const TerminalScreen& terminal, const std::string& keys) {
  for (const char key : keys) {
    // Titles are compared exactly, so hex letters must be given in capitals, as the keys show
    // them.
    const auto found = button(*terminal.keyboard(), std::string(1, key));
    ASSERT_TRUE(found) << key;
    tap(*found);
  }
}

void AppTest::chooseFromMenu(const std::string& title) {
  // The bar button at the right end of the navigation bar.
  const auto& bar = *app->navigation()->navigationBar();
  tapAt(bar.convertPointToView({bar.bounds().maxX() - 20, bar.bounds().midY()}, nullptr));
  std::shared_ptr<dajo::PopupMenu> menu;
  for (const auto& view : window->subviews()) {
    if (auto found = std::dynamic_pointer_cast<dajo::PopupMenu>(view)) {
      // With several popups in the window the last subview wins, which is the one on top.
      menu = found;
    }
  }
  ASSERT_TRUE(menu) << "the menu did not open";
  runFor(0.5);
  const auto& titles = menu->titles();
  for (std::size_t row = 0; row < titles.size(); ++row) {
    if (titles[row] == title) {
      const auto cell = menu->tableView()->cellForRowAtIndexPath(
          platform::NSIndexPath::indexPathForRow(static_cast<platform::NSInteger>(row), 0));
      ASSERT_TRUE(cell);
      tap(*cell);
      runFor(0.5);
      return;
    }
  }
  FAIL() << "no menu row " << title;
}

std::shared_ptr<platform::UIButton> AppTest::button(const platform::UIView& view,
                                                    const std::string& title) {
  for (const auto& subview : view.subviews()) {
    if (auto found = std::dynamic_pointer_cast<platform::UIButton>(subview);
        found && found->currentTitle() == title) {
      return found;
    }
  }
  return nullptr;
}

std::string AppTest::overlayText(platform::UIViewController& screen) {
  const auto overlay = platform::ProgressOverlay::overlayForView(*screen.view());
  if (!overlay) {
    return "";
  }
  // Title and details are joined with nothing between them, so a line break in the result comes
  // from the labels' own text.
  return overlay->label()->text().value_or("") + overlay->detailsLabel()->text().value_or("");
}

}  // namespace klyapp::test
