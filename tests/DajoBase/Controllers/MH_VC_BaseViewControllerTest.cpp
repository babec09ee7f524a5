/*
 * Checks what MH_VC_BaseViewController gives the screens built on it: view defaults, the
 * navigation bar's visibility, the back action, bar buttons, the custom bar height, the alert
 * helper and the lifetime log. Screens mostly come from makeScreen and are pushed onto a
 * DAJO_BaseNavController without animation, so results can be read at once without running the run
 * loop. The system version, the key window and the notification centre are shared by the whole
 * process, so tests that touch them must leave nothing behind for the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "DajoBase/DajoLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/core/UIApplication.h"
#include "platform/ui/core/UIDevice.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIWindow.h"
#include "tests/support/LogCapture.h"

namespace dajo {
namespace {

using platform::UIControlState;

std::shared_ptr<MH_VC_BaseViewController> makeScreen(
    NavbarStatusType status = NavbarStatusType::Show) {
  auto screen = std::make_shared<MH_VC_BaseViewController>(std::nullopt, std::nullopt);
  screen->setNavbarStatus(status);
  return screen;
}

// Decides the bar by overriding the accessor, whatever the stored status says.
class AlwaysHiddenScreen : public MH_VC_BaseViewController {
 public:
  // The stored status is not set here, so the bar test can tell the override from a value given to
  // setNavbarStatus.
  AlwaysHiddenScreen() : MH_VC_BaseViewController(std::nullopt, std::nullopt) {}
  NavbarStatusType navbarStatus() const override { return NavbarStatusType::Hide; }
};

TEST(BaseScreenTest, InitialisersDifferOnlyInTheBottomBarFlag) {
  const auto fromCode = makeScreen();
  const auto fromArchive = std::make_shared<MH_VC_BaseViewController>(platform::NSCoder());
  EXPECT_EQ(fromCode->navbarStatus(), NavbarStatusType::Show);
  EXPECT_EQ(fromArchive->navbarStatus(), NavbarStatusType::Show);
  // A screen made in code hides the bottom bar when pushed; one made from an archive leaves the
  // flag off.
  EXPECT_TRUE(fromCode->hidesBottomBarWhenPushed());
  EXPECT_FALSE(fromArchive->hidesBottomBarWhenPushed());
}

TEST(BaseScreenTest, LoadedViewIsWhiteLightAndStaysClearOfTheBars) {
  struct VersionCase {
    platform::UIDevice::Version version;
    platform::UIUserInterfaceStyle style{};
  };
  // The version belongs to the shared device object, so it is saved here and put back after the
  // loop.
  const auto saved = platform::UIDevice::currentDevice().systemVersion();
  // 13.0 is the first version with a style to override, so the light style is expected there and
  // must stay unspecified on 12.4.
  for (const auto& c : {VersionCase{{13, 0}, platform::UIUserInterfaceStyle::light},
                        VersionCase{{12, 4}, platform::UIUserInterfaceStyle::unspecified}}) {
    // Has to come before the view loads, because loading is when the style is chosen.
    platform::UIDevice::currentDevice().setSystemVersion(c.version);
    const auto screen = makeScreen();
    EXPECT_EQ(screen->view()->backgroundColor(), platform::UIColor::whiteColor());
    EXPECT_EQ(screen->edgesForExtendedLayout(), platform::UIRectEdge::none);
    EXPECT_TRUE(screen->extendedLayoutIncludesOpaqueBars());
    EXPECT_EQ(screen->overrideUserInterfaceStyle(), c.style) << c.version.major;
  }
  platform::UIDevice::currentDevice().setSystemVersion(saved);
}

TEST(BaseScreenTest, BarFollowsEachScreenAsItAppearsAlwaysAnimated) {
  const auto root = makeScreen(NavbarStatusType::Show);
  const auto nav = std::make_shared<DAJO_BaseNavController>(root);
  nav->view();

  nav->pushViewController(makeScreen(NavbarStatusType::Hide), false);
  EXPECT_TRUE(nav->isNavigationBarHidden());
  // The push itself is not animated, yet the bar change is: the screen does not pass the
  // transition's flag on.
  EXPECT_TRUE(nav->lastNavigationBarChangeAnimated());

  nav->pushViewController(makeScreen(NavbarStatusType::Custom), false);
  EXPECT_TRUE(nav->isNavigationBarHidden()) << "Custom leaves the bar as it was";

  // The first pop returns to the Hide screen and the second to the root, whose Show brings the bar
  // back.
  nav->popViewController(false);
  nav->popViewController(false);
  EXPECT_FALSE(nav->isNavigationBarHidden());
  EXPECT_TRUE(nav->lastNavigationBarChangeAnimated());
  EXPECT_GT(root->statusBarAppearanceUpdateCount(), 0);

  nav->pushViewController(std::make_shared<AlwaysHiddenScreen>(), false);
  EXPECT_TRUE(nav->isNavigationBarHidden()) << "the overridden accessor decides";
}

TEST(BaseScreenTest, BackActionPopsDismissesOrLeavesARootAlone) {
  // Pushed onto a stack of two: popped.
  const auto root = makeScreen();
  const auto nav = std::make_shared<DAJO_BaseNavController>(root);
  const auto pushed = makeScreen();
  nav->pushViewController(pushed, false);
  pushed->backAction();
  EXPECT_EQ(nav->viewControllers(), DAJO_BaseNavController::Stack{root});

  // Root of a presented stack: the stack is dismissed.
  const auto presenter = makeScreen();
  // Reuses the stack that the first part left with the root alone, so there is nothing to pop and
  // dismissal is the way back.
  presenter->present(nav, false);
  root->backAction();
  EXPECT_EQ(presenter->presentedViewController(), nullptr);
  // Dismissing takes the stack off the presenter but does not empty it.
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // Root of a stack not presented, and a screen without stack: nothing changes.
  root->backAction();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // With neither a stack nor a presenter the call must simply return.
  makeScreen()->backAction();
}

TEST(BaseScreenTest, BarButtonFactoriesReplaceTheSideAndDefaultToBackOnTheLeft) {
  const auto root = makeScreen();
  const auto nav = std::make_shared<DAJO_BaseNavController>(root);
  const auto screen = makeScreen();
  nav->pushViewController(screen, false);

  // An empty action on the right stays empty, so the tap below leaves both screens on the stack.
  // On the left an empty action means going back.
  const auto right = screen->rightBarItem("编辑", {});
  EXPECT_FALSE(right->hasAction());
  right->tap();
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(right->style(), platform::UIBarButtonItemStyle::plain);
  EXPECT_EQ(right->titleTextAttributes(UIControlState::normal)->font,
            platform::UIFont::systemFontOfSize(16));

  int taps = 0;
  const auto image = std::make_shared<platform::UIImage>("icon.png", platform::UIImage::Size{});
  const auto imageRight = screen->rightBarItem(image, [&] { ++taps; });
  imageRight->tap();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(imageRight->image(), image);
  // The title font is set for text buttons only; an image button has no title attributes.
  EXPECT_FALSE(imageRight->titleTextAttributes(UIControlState::normal));
  // The image button is the only one left, so the earlier text button was replaced, not joined.
  EXPECT_EQ(screen->navigationItem().rightBarButtonItems(),
            platform::UINavigationItem::Items{imageRight});

  screen->leftBarItem(image, {});
  // Made right after the image button on the same side, so the single item expected below shows
  // that the left side is replaced too.
  const auto left = screen->leftBarItem("返回", {});
  EXPECT_EQ(screen->navigationItem().leftBarButtonItems(), platform::UINavigationItem::Items{left});
  left->tap();
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "the left button goes back";
}

TEST(BaseScreenTest, CustomNavHeightAddsTheBarToTheTopSafeArea) {
  auto window = std::make_shared<platform::UIWindow>();
  // Only the top 47 enters the height; the bottom 34 must not show up in either result.
  window->setSafeAreaInsets({47, 0, 34, 0});
  window->makeKeyAndVisible();
  // Without a navigation controller there is no bar to add, so the inset alone is the answer.
  const auto alone = makeScreen();
  EXPECT_EQ(alone->getCustomNavHeight(), 47);

  const auto nav = std::make_shared<DAJO_BaseNavController>(makeScreen());
  const auto pushed = makeScreen();
  nav->pushViewController(pushed, false);
  // With a 44 point bar this would be 47 + 44 = 91. The height is read from the bar, so the test
  // does not depend on that figure.
  EXPECT_EQ(pushed->getCustomNavHeight(), 47 + nav->navigationBar()->frame().size.height);
  // The application object outlives this test, and a remaining key window would give later tests
  // its insets.
  platform::UIApplication::sharedApplication().setKeyWindow(nullptr);
}

TEST(BaseScreenTest, AlertHasTheConfirmActionThenCancel) {
  const auto screen = makeScreen();
  std::vector<std::string> tapped;
  const auto alert = showAlert(*screen, "删除", "确定删除？", "确定",
                               [&](platform::UIAlertAction& a) { tapped.push_back(*a.title()); });

  EXPECT_EQ(screen->presentedViewController(), alert);
  EXPECT_EQ(alert->preferredStyle(), platform::UIAlertControllerStyle::alert);
  EXPECT_EQ(alert->title(), "删除");
  EXPECT_EQ(alert->message(), "确定删除？");
  // Fatal, because the lines below index both actions.
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0]->style(), platform::UIAlertActionStyle::defaultStyle);
  EXPECT_EQ(alert->actions()[1]->title(), "取消");
  EXPECT_EQ(alert->actions()[1]->style(), platform::UIAlertActionStyle::cancel);
  EXPECT_FALSE(alert->actions()[1]->hasHandler());
  // On screen the cancel action is on the left, as the platform puts it.
  std::map<std::string, platform::CGFloat> left;
  // A std::function captured by reference lets the lambda call itself for the subviews. Converting
  // to a null view puts labels with different parents into one coordinate space, so their left
  // edges can be compared.
  std::function<void(const platform::UIView&)> find = [&](const platform::UIView& view) {
    if (const auto* label = dynamic_cast<const platform::UILabel*>(&view); label && label->text())
      left[*label->text()] = label->convertRectToView(label->bounds(), nullptr).minX();
    for (const auto& child : view.subviews())
      find(*child);
  };
  find(*alert->view());
  // The confirm action comes first in the list but is drawn on the right. If a label was not
  // found, at() throws and the test fails.
  EXPECT_LT(left.at("取消"), left.at("确定"));

  EXPECT_TRUE(alert->tapAction("确定"));
  EXPECT_EQ(tapped, std::vector<std::string>{"确定"});
  EXPECT_EQ(screen->presentedViewController(), nullptr);

  // Presenting again works because the tap above dismissed the first alert. An empty handler must
  // not stop the action from being tapped.
  const auto noHandler = showAlert(*screen, "t", "m", "好", {});
  EXPECT_TRUE(noHandler->tapAction("好"));
}

TEST(BaseScreenTest, LifetimeLinesAndObserverRemoval) {
  // Starts before the screen exists, so the count of two below covers its whole life.
  testing_support::LogCapture log(dajolog());
  int received = 0;
  auto screen = makeScreen();
  // Used only as the observer key and in the expected text; it is not dereferenced once the screen
  // is gone.
  const void* address = screen.get();
  platform::NSNotificationCenter::defaultCenter().addObserver(address, "ping",
                                                              [&](const auto&) { ++received; });
  screen->view();
  screen->predeinit();
  // Drops the last reference, so the destructor runs here. It must remove the observer registered
  // under the screen's address, or the post below would raise the count.
  screen.reset();
  platform::NSNotificationCenter::defaultCenter().postNotificationName("ping");
  EXPECT_EQ(received, 0);

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  char where[32];
  std::snprintf(where, sizeof where, "%p", address);
  const std::string description = std::string("<dajo::MH_VC_BaseViewController: ") + where + ">";
  EXPECT_EQ(lines[0].message, "\npre deinit " + description + "\n");
  EXPECT_EQ(lines[0].function, "predeinit()");
  EXPECT_EQ(lines[0].file, "DajoBase/Controllers/MH_VC_BaseViewController");
  // The reported position is part of the expectation, so a change to the file, function or line
  // given to the log breaks this test.
  EXPECT_EQ(lines[0].line, 30);
  EXPECT_EQ(lines[1].message, "\ndeinit " + description + "\n");
  EXPECT_EQ(lines[1].function, "deinit");
  EXPECT_EQ(lines[1].line, 27);
}

}  // namespace
}  // namespace dajo
