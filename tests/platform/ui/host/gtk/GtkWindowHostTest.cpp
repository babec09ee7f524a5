/*
 * Runs the GTK host in an X session and works it from outside: xdotool moves the pointer and
 * types, screenshots read back what is on screen, and the view objects tell what came of it. The
 * session is started once for the suite, while each test opens its own window through open() and
 * closes it in TearDown. The xdotool() and click() helpers let the session settle before they
 * return, so a check after them sees the effect of the input. Changes that take longer are awaited
 * with XSession::turnUntil.
 */
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/PopupMenu.h"
#include "KLYBLELibrary/MRHexKeyboard.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/controls/UITableView.h"
#include "platform/ui/controls/UITableViewCell.h"
#include "platform/ui/controls/UITableViewDataSource.h"
#include "platform/ui/controls/UITableViewDelegate.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UITextField.h"
#include "platform/ui/host/gtk/GtkWindowHost.h"
#include "platform/ui/screens/UIWindow+RootViewController.h"
#include "tests/platform/ui/RenderChecks.h"
#include "tests/platform/ui/host/gtk/XSession.h"
#include "tests/support/Counterpart.h"

namespace {

using platform::CGRect;
using platform::UIColor;
using testing_support::Screenshot;
using testing_support::XSession;

// The two colours differ by 0.7 in red, so one pixel tells which screen is showing, even with a
// wide tolerance.
const UIColor kPageColor{0.2, 0.6, 0.3, 1};
const UIColor kBelowColor{0.9, 0.3, 0.2, 1};

// A screen of one colour with a label, or with what `build` adds.
class ColourScreen : public dajo::MH_VC_BaseViewController {
 public:
  // `build` runs from viewDidLoad, not from here, so whatever it fills in for a test stays null
  // until the screen has loaded.
  ColourScreen(std::string title, UIColor colour, std::function<void(platform::UIView&)> build = {})
      : MH_VC_BaseViewController(std::nullopt, std::nullopt),
        colour_(colour),
        build_(std::move(build)) {
    setTitle(std::move(title));
  }
  void viewDidLoad() override {
    MH_VC_BaseViewController::viewDidLoad();
    view()->setBackgroundColor(colour_);
    if (build_)
      build_(*view());
  }

 private:
  UIColor colour_;
  std::function<void(platform::UIView&)> build_;
};

// Forty rows of the default 44 points are far more than the 500-point table shows, so there is
// room for the wheel to scroll.
class Rows : public platform::UITableViewDataSource, public platform::UITableViewDelegate {
 public:
  platform::NSInteger tableViewNumberOfRowsInSection(platform::UITableView&,
                                                     platform::NSInteger) override {
    return 40;
  }
  std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
      platform::UITableView&, const platform::NSIndexPath& path) override {
    auto cell = std::make_shared<platform::UITableViewCell>(
        platform::UITableViewCellStyle::defaultStyle, std::nullopt);
    cell->textLabel()->setText("Row " + std::to_string(path.row));
    return cell;
  }
  void tableViewDidSelectRowAtIndexPath(platform::UITableView&,
                                        const platform::NSIndexPath& path) override {
    selected.push_back(path.row);
  }
  std::vector<platform::NSInteger> selected;
};

class GtkWindowHostTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    spdlog::set_level(spdlog::level::off);  // the screens' lifetime lines
    // The reason for a failed start is kept and not reported here; SetUp turns it into a result
    // for each test.
    if (!XSession::unfollowable())
      why_ = XSession::start();
  }

  void SetUp() override {
    // Asked first, because in this case no session was started and `why_` says nothing about it.
    if (XSession::unfollowable())
      GTEST_SKIP() << "ThreadSanitizer cannot follow GLib's threads";
    if (!why_.empty())
      return testing_support::missingCounterpart(why_);
  }

  // Opens a window showing `root` in a navigation controller, and waits until it is painted.
  void open(const std::shared_ptr<platform::UIViewController>& root) {
    // The title carries the test's name because xdotool and the screenshots find the window by it;
    // a shared title could match another test's window.
    title_ =
        std::string("kly-test-") + testing::UnitTest::GetInstance()->current_test_info()->name();
    nav_ = std::make_shared<dajo::DAJO_BaseNavController>(root);
    window_ = std::make_shared<platform::UIWindow>(CGRect{0, 0, 375, 667});
    std::string error;
    host_ = platform::GtkWindowHost::open(window_, {.title = title_}, &error);
    ASSERT_TRUE(host_) << error;
    // The controller goes in once the host is open, and the two appearance calls are made by hand
    // in their usual order.
    platform::setRootViewController(*window_, nav_);
    nav_->viewWillAppear(false);
    nav_->viewDidAppear(false);
    // With --sync, xdotool blocks until a visible window has this title; settling afterwards gives
    // the first paint its time.
    XSession::run({"xdotool", "search", "--sync", "--onlyvisible", "--name", title_});
    XSession::settle();
  }

  void TearDown() override {
    // The window has to go before the session settles, so that it is off the screen when the next
    // test opens its own.
    host_.reset();
    XSession::settle(2);
  }

  std::string windowId() {
    const std::string out = XSession::run({"xdotool", "search", "--name", title_});
    // The search prints one id per line and the first is used. With no line break find gives npos,
    // and substr then returns the whole text.
    return out.substr(0, out.find('\n'));
  }
  // xdotool acting on the window, coordinates in its points (the test window is at 1x).
  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    XSession::run(args);
    XSession::settle();
  }
  // Clicks the middle of an area given in window coordinates.
  void click(const CGRect& area) {
    click(static_cast<int>(area.midX()), static_cast<int>(area.midY()));
  }
  void click(int x, int y) {
    // Move and click go in one command, with the position taken relative to the window, so it does
    // not matter where the window was placed.
    xdotool(
        {"mousemove", "--window", windowId(), std::to_string(x), std::to_string(y), "click", "1"});
  }

  static inline std::string why_;
  std::string title_;
  std::shared_ptr<dajo::DAJO_BaseNavController> nav_;
  std::shared_ptr<platform::UIWindow> window_;
  std::unique_ptr<platform::GtkWindowHost> host_;
};

TEST_F(GtkWindowHostTest, ShowsTheNavigationControllerAndItsScreenAsTheRendererPaintsThem) {
  open(std::make_shared<ColourScreen>("设备 Devices", kPageColor));
  const Screenshot shot(title_);
  ASSERT_TRUE(shot.valid());
  EXPECT_EQ(shot.width(), 375);
  EXPECT_EQ(shot.height(), 667);
  // At 1x a point is one pixel in both the screenshot and the frame, so the same coordinates read
  // both.
  const auto& frame = host_->frame();
  // The screen below the bar, and the bar itself, as the renderer painted them.
  EXPECT_TRUE(near(shot.pixel(200, 400), kPageColor, 0.03)) << shot.pixel(200, 400);
  // One point in the bar, one in the middle of the screen and one near its lower right corner,
  // each compared with what the host painted there.
  for (const auto& [x, y] : {std::pair{5, 30}, {200, 400}, {370, 660}})
    EXPECT_TRUE(near(shot.pixel(x, y), frame.pixel(x, y), 0.03)) << x << "," << y;
}

TEST_F(GtkWindowHostTest, AClickOnARowSelectsIt) {
  const auto rows = std::make_shared<Rows>();
  std::shared_ptr<platform::UITableView> table;
  open(std::make_shared<ColourScreen>("列表 List", kPageColor, [&](platform::UIView& view) {
    table = std::make_shared<platform::UITableView>(CGRect{0, 20, 375, 500});
    table->setDataSource(rows);
    table->setDelegate(rows);
    view.addSubview(table);
  }));
  // The row's rectangle is in the table's coordinates; converting to nullptr gives the window's,
  // which click expects. The table exists by now because open() has loaded the screen.
  click(table->convertRectToView(
      table->rectForRowAtIndexPath(platform::NSIndexPath::indexPathForRow(2, 0)), nullptr));
  // The wheel scrolls the list under the pointer.
  xdotool({"click", "5"});
  // Button 5 is the wheel's downward step in X. It needs no position, as the pointer still rests
  // on the row just clicked.
  EXPECT_GT(table->contentOffset().y, 0);
  // A single entry also shows that the wheel step was not taken for another click.
  EXPECT_EQ(rows->selected, std::vector<platform::NSInteger>{2});
}

TEST_F(GtkWindowHostTest, ADragFromTheLeftEdgeTakesTheTopScreenBackWithTheMoveVisibleMidWay) {
  open(std::make_shared<ColourScreen>("首页 Home", kBelowColor));
  // Pushed without animation and left to settle, so that the drag starts from a screen at rest.
  nav_->pushViewController(std::make_shared<ColourScreen>("详情 Detail", kPageColor), false);
  XSession::settle();
  const std::string id = windowId();
  // Presses 2 points from the left edge and moves in two stages to x 190. The button stays down,
  // so the next screenshot catches the gesture half way.
  xdotool({"mousemove", "--window", id, "2", "400", "mousedown", "1", "mousemove", "--window", id,
           "60", "400", "mousemove", "--window", id, "190", "400"});
  {
    // The finger has gone 188 points, so the top screen starts near there: x 100 lies on the one
    // beneath and x 300 still on the top one. The tolerance of 0.3 for the lower screen is wide,
    // but well under the 0.7 that sets the colours apart in red.
    const Screenshot mid(title_);
    // The top screen has moved right; the one beneath shows at the left.
    EXPECT_TRUE(near(mid.pixel(100, 400), kBelowColor, 0.3)) << mid.pixel(100, 400);
    EXPECT_TRUE(near(mid.pixel(300, 400), kPageColor, 0.03)) << mid.pixel(300, 400);
  }
  xdotool({"mouseup", "1"});
  // Letting go does not have to finish the move at once, so the session is turned until only the
  // first screen is left.
  XSession::turnUntil([&] { return nav_->viewControllers().size() == 1; });
  EXPECT_EQ(nav_->viewControllers().size(), 1u);
}

TEST_F(GtkWindowHostTest, TypingIntoAFieldWithTheHexKeyboardEditsItAsItsKeysDo) {
  std::shared_ptr<platform::UITextField> field;
  open(std::make_shared<ColourScreen>("发送 Send", kPageColor, [&](platform::UIView& view) {
    field = std::make_shared<platform::UITextField>(CGRect{16, 100, 343, 40});
    field->setBackgroundColor(UIColor::whiteColor());
    // The keyboard is given the field it edits and takes the place of the ordinary input view.
    field->setInputView(std::make_shared<kly::MRHexKeyboard>(field));
    view.addSubview(field);
  }));
  click(field->convertRectToView(field->bounds(), nullptr));
  ASSERT_TRUE(field->isFirstResponder());
  ASSERT_TRUE(field->inputView()->window()) << "the keyboard shows";
  xdotool({"type", "--delay", "20", "a5g"});
  // The digits come out in upper case behind a 0x prefix, and "g", which is no hex digit, is
  // dropped.
  EXPECT_EQ(field->text(), "0xA5");
  xdotool({"key", "BackSpace"});
  EXPECT_EQ(field->text(), "0xA");
  // Key "B" of the keyboard, on screen: row 3, column 1, in a keyboard at the bottom.
  const auto keyboard = field->inputView()->frame();
  // Rows and columns count from 0. A third of the 375-point width is 125, so column 1 starts there
  // and 60 more lands near its middle; 25 points down is inside row 3.
  click(125 + 60, static_cast<int>(keyboard.minY() + 3 * kly::MRHexKeyboard::kRowPitch + 25));
  EXPECT_EQ(field->text(), "0xAB");
  xdotool({"key", "Return"});
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(field->inputView()->window()) << "the keyboard goes with the focus";
  EXPECT_EQ(field->text(), "0xAB");
}

TEST_F(GtkWindowHostTest, APopupMenuOpensFromABarButtonAndClosesOnATapOutside) {
  // Set by the button's action, so it stays null until the click has gone through.
  std::shared_ptr<dajo::PopupMenu> menu;
  auto screen = std::make_shared<ColourScreen>("菜单 Menu", kPageColor);
  screen->rightBarItem("更多", [&] {
    menu = dajo::PopupMenu::showAtPoint({340, 64}, {"扫描 Scan", "设置 Settings"}, std::nullopt,
                                        160, dajo::PopupMenu::DidSelectRow{}, {});
  });
  open(screen);
  // showAtPoint is given no window, and the menu is expected in this one, so it is made the key
  // window before the click.
  window_->makeKeyAndVisible();
  click(350, 42);
  ASSERT_TRUE(menu) << "the bar button opened the menu";
  EXPECT_EQ(menu->window(), window_);
  const Screenshot open(title_);
  // The point 60,500 is far from the menu near the top right, so only the mask can change its
  // colour; the same point is read again after closing.
  EXPECT_FALSE(near(open.pixel(60, 500), kPageColor, 0.03)) << "the mask dims the screen";
  click(60, 500);
  // `menu` still holds the object after it leaves the screen, so its window can be asked for until
  // it is gone.
  XSession::turnUntil([&] { return !menu->window(); });
  EXPECT_FALSE(menu->window());
  const Screenshot closed(title_);
  EXPECT_TRUE(near(closed.pixel(60, 500), kPageColor, 0.03)) << closed.pixel(60, 500);
}

}  // namespace
