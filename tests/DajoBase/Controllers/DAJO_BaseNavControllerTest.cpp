/*
 * Drives a DAJO_BaseNavController through pushes, pops, taps and drags and checks the edge swipe,
 * layout, delegate routing and orientation answers. The fixture makes it the root of a visible
 * window, which also loads its view; two tests do without a window and load the view themselves.
 * An animated transition ends only while the main run loop runs, so tests read the state before,
 * during and after running it. The controller stays its own installed delegate and passes
 * questions and events on to an app delegate, which here mostly records them as text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/UIPanGestureRecognizer.h"
#include "platform/ui/core/UIWindow.h"
#include "platform/ui/screens/UIWindow+RootViewController.h"

namespace dajo {
namespace {

using platform::UIInterfaceOrientation;
using platform::UIInterfaceOrientationMask;
using platform::UINavigationController;
using platform::UIViewController;

// Stores events as title plus suffix in one vector, so a test can compare their order and number
// at once. An untitled screen is recorded as "?".
class RecordingDelegate : public platform::UINavigationControllerDelegate {
 public:
  void navigationControllerWillShowAnimated(UINavigationController&, UIViewController& shown,
                                            bool) override {
    events.push_back(shown.title().value_or("?") + " will show");
  }
  void navigationControllerDidShowAnimated(UINavigationController&, UIViewController& shown,
                                           bool) override {
    events.push_back(shown.title().value_or("?") + " did show");
  }
  std::vector<std::string> events;
};

class PortraitOnlyDelegate : public RecordingDelegate {
 public:
  // RecordingDelegate leaves this question to the base class, so the two classes together cover an
  // app that answers and one that does not.
  std::optional<UIInterfaceOrientationMask> navigationControllerSupportedInterfaceOrientations(
      UINavigationController&) override {
    return UIInterfaceOrientationMask::portrait;
  }
};

class SlowAnimator : public platform::UIViewControllerAnimatedTransitioning {
 public:
  // The test using this animator stops at 1.9 and then 2.1 seconds, just before and just after
  // this length.
  double transitionDuration() const override { return 2.0; }
};

class AnimatingDelegate : public RecordingDelegate {
 public:
  std::shared_ptr<platform::UIViewControllerAnimatedTransitioning>
  navigationControllerAnimationControllerForFromTo(UINavigationController&,
                                                   platform::UINavigationControllerOperation,
                                                   UIViewController&, UIViewController&) override {
    // The arguments are ignored, so pushes and pops alike get the slow animator.
    return std::make_shared<SlowAnimator>();
  }
};

class LandscapeScreen : public UIViewController {
 public:
  UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
    return UIInterfaceOrientationMask::landscape;
  }
};

std::shared_ptr<UIViewController> screen(const std::string& title) {
  auto controller = std::make_shared<UIViewController>();
  controller->setTitle(title);
  return controller;
}

class NavControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Showing the window loads the controller's view, and that is when it installs itself as
    // delegate.
    platform::setRootViewController(*window, nav);
    window->makeKeyAndVisible();
  }

  // Asks the controller directly, as its gesture's delegate, so no touches have to be simulated.
  bool edgeSwipeMayBegin() { return nav->gestureRecognizerShouldBegin(*edgeGesture()); }
  platform::UIScreenEdgePanGestureRecognizer* edgeGesture() {
    return nav->interactivePopGestureRecognizer().get();
  }
  // Three seconds outlasts the default transitions, so the did-show handling has run when this
  // returns.
  void runTransitions() { platform::RunLoop::main().runFor(platform::seconds(3)); }

  std::shared_ptr<DAJO_BaseNavController> nav =
      std::make_shared<DAJO_BaseNavController>(screen("root"));
  std::shared_ptr<platform::UIWindow> window = std::make_shared<platform::UIWindow>();
};

TEST_F(NavControllerTest, EdgeSwipeBeginsOnlyWithAScreenToGoBackToAndNoPushUnderWay) {
  EXPECT_FALSE(edgeSwipeMayBegin()) << "root alone";

  nav->pushViewController(screen("second"), true);
  EXPECT_TRUE(nav->isPushingViewController());
  // The refusal comes from the push under way: after the transition the same stack lets the swipe
  // begin.
  EXPECT_FALSE(edgeSwipeMayBegin()) << "push not yet shown";

  runTransitions();
  EXPECT_FALSE(nav->isPushingViewController());
  EXPECT_TRUE(edgeSwipeMayBegin()) << "two screens, push shown";

  // This recognizer is not the controller's own edge gesture, so it may begin even with the root
  // alone, where the edge swipe is refused.
  platform::UIPanGestureRecognizer pan;
  nav->popViewController(false);
  EXPECT_FALSE(edgeSwipeMayBegin());
  EXPECT_TRUE(nav->gestureRecognizerShouldBegin(pan)) << "other gestures always begin";
}

TEST_F(NavControllerTest, EdgeDragPopsTheTopScreenAndPrintsTheGesture) {
  // Without animation the push is complete on return, so no push under way blocks the drag.
  nav->pushViewController(screen("second"), false);
  ::testing::internal::CaptureStdout();
  // The drag starts 5 points from the left edge, where the edge gesture picks it up. Output is
  // captured around the drag alone, so the gesture has to be printed before the transitions run.
  window->drag({5, 300}, {200, 300});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  runTransitions();

  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // The address changes from run to run, so only the text before it is compared.
  EXPECT_NE(printed.find("<platform::UIScreenEdgePanGestureRecognizer: 0x"), std::string::npos)
      << printed;
  EXPECT_EQ(printed.back(), '\n');

  window->drag({5, 300}, {200, 300});
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "the root cannot be swiped away";
}

TEST_F(NavControllerTest, LaysOutBelowTheStatusBarWithABackButtonAndTransitionsThatMove) {
  using platform::CGRect;
  // A top inset of 20 plays the status bar; with the 44 point navigation bar, content below both
  // starts at 64.
  window->setSafeAreaInsets({20, 0, 0, 0});
  const CGRect area = window->bounds();
  // Holds its own reference, so the root's view can still be checked while it is off the screen.
  const auto root = nav->viewControllers().front();
  window->layoutIfNeeded();
  EXPECT_EQ(root->view()->frame(), area) << "a screen that reaches under the bar covers the window";
  auto second = screen("second");
  second->setEdgesForExtendedLayout(platform::UIRectEdge::none);
  nav->pushViewController(second, true);
  // A third of the duration stops the push half done, with both screens displaced.
  platform::RunLoop::main().runFor(
      platform::seconds(UINavigationController::kTransitionDuration / 3));
  // Mid-push the new screen is on its way in and the one below gives way.
  EXPECT_GT(second->view()->transform().tx, 0);
  EXPECT_LT(second->view()->transform().tx, area.size.width);
  EXPECT_LT(root->view()->transform().tx, 0);
  runTransitions();
  EXPECT_TRUE(second->view()->transform().isIdentity());
  // Once covered, the lower screen's view is taken out of the hierarchy, not just hidden behind
  // the new one.
  EXPECT_FALSE(root->view()->superview());
  window->layoutIfNeeded();
  EXPECT_EQ(nav->navigationBar()->frame(), CGRect(0, 20, area.size.width, 44));
  EXPECT_EQ(second->view()->frame(), CGRect(0, 64, area.size.width, area.size.height - 64))
      << "a screen that does not reach under the bar starts below it";

  // A back swipe part way: the top screen follows the finger with a shadow on its edge, the one
  // below shows offset to the left and dimmed.
  window->touchBegan({5, 300});
  window->touchMoved({60, 300});
  window->touchMoved({150, 300});
  // The offset equals the finger's x position, 150, not the 145 points travelled since the touch
  // began at 5.
  EXPECT_EQ(second->view()->transform().tx, 150);
  EXPECT_GT(second->view()->layer().shadowOpacity(), 0);
  EXPECT_LT(root->view()->transform().tx, 0);
  EXPECT_EQ(root->view()->superview(), nav->view());
  const auto& beside = nav->view()->subviews();
  // Subviews are ordered back to front, so the entry after the root's view lies directly over it.
  // The fatal assertion stops the test before an end iterator would be dereferenced.
  const auto rootAt = std::find(beside.begin(), beside.end(), root->view());
  ASSERT_NE(rootAt + 1, beside.end());
  EXPECT_GT((*(rootAt + 1))->alpha(), 0) << "a dimming layer over the screen below";
  window->touchEnded({150, 300});
  runTransitions();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(root->view()->transform().isIdentity());

  // The back button of a pushed screen, at the left of the bar, goes back.
  nav->pushViewController(screen("third"), false);
  // The bar spans y 20 to 64, so y 42 is its middle.
  window->tap({30, 42});
  runTransitions();
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(NavControllerTest, AppDelegateSetAfterLoadReceivesEventsWhileControllerStaysInstalled) {
  auto app = std::make_shared<RecordingDelegate>();
  nav->setDelegate(app);
  // Setting an app delegate does not replace the installed one; it is kept apart as
  // externalDelegate. The cast picks the matching base class so that the pointers can be compared.
  EXPECT_EQ(nav->delegate().get(),
            static_cast<platform::UINavigationControllerDelegate*>(nav.get()));
  EXPECT_EQ(nav->externalDelegate(), app);

  nav->pushViewController(screen("second"), true);
  runTransitions();
  EXPECT_EQ(app->events, (std::vector<std::string>{"second will show", "second did show"}));

  nav->setDelegate({});
  EXPECT_EQ(nav->externalDelegate(), nullptr);
  EXPECT_EQ(nav->delegate().get(),
            static_cast<platform::UINavigationControllerDelegate*>(nav.get()));
  nav->popViewController(false);
  // The count stays at the two events of the push, so the pop was not reported to the removed
  // delegate.
  EXPECT_EQ(app->events.size(), 2u);
}

TEST(NavControllerCaptureTest, AppDelegateSetBeforeLoadIsRoutedOnceTheViewLoads) {
  auto nav = std::make_shared<DAJO_BaseNavController>(screen("root"));
  auto app = std::make_shared<RecordingDelegate>();
  // Set before the view exists, the app delegate must be remembered until loading installs the
  // controller in front of it.
  nav->setDelegate(app);
  EXPECT_EQ(nav->delegate(), nullptr) << "nothing installed before the view loads";

  nav->view();
  EXPECT_EQ(nav->delegate().get(),
            static_cast<platform::UINavigationControllerDelegate*>(nav.get()));
  EXPECT_EQ(nav->interactivePopGestureRecognizer()->delegate().get(),
            static_cast<platform::UIGestureRecognizerDelegate*>(nav.get()));
  // An unanimated push reports both events before it returns, so the run loop is not needed.
  nav->pushViewController(screen("second"), false);
  EXPECT_EQ(app->events, (std::vector<std::string>{"second will show", "second did show"}));
}

TEST_F(NavControllerTest, TransitionAnswersComeFromTheAppDelegate) {
  auto app = std::make_shared<AnimatingDelegate>();
  nav->setDelegate(app);
  nav->pushViewController(screen("second"), true);
  // With the 0.2 seconds below, 2.1 seconds pass in all. The animator's 2.0 falls between the two
  // checks, so its duration must be the one used.
  platform::RunLoop::main().runFor(platform::seconds(1.9));
  EXPECT_TRUE(nav->isPushingViewController()) << "the app's animator sets the duration";
  platform::RunLoop::main().runFor(platform::seconds(0.2));
  EXPECT_FALSE(nav->isPushingViewController());
}

TEST(NavControllerOrientationTest, AppAnswerWinsThenVisibleScreenThenAllFour) {
  auto nav = std::make_shared<DAJO_BaseNavController>(std::make_shared<LandscapeScreen>());
  nav->view();
  EXPECT_EQ(nav->navigationControllerSupportedInterfaceOrientations(*nav),
            UIInterfaceOrientationMask::landscape);

  // This delegate gives no mask of its own, so the answer falls through to the landscape root.
  auto notAnswering = std::make_shared<RecordingDelegate>();
  nav->setDelegate(notAnswering);
  EXPECT_EQ(nav->navigationControllerSupportedInterfaceOrientations(*nav),
            UIInterfaceOrientationMask::landscape);
  // The preferred orientation is portrait even while the supported mask is landscape.
  EXPECT_EQ(nav->navigationControllerPreferredInterfaceOrientationForPresentation(*nav),
            UIInterfaceOrientation::portrait);

  auto portrait = std::make_shared<PortraitOnlyDelegate>();
  nav->setDelegate(portrait);
  EXPECT_EQ(nav->navigationControllerSupportedInterfaceOrientations(*nav),
            UIInterfaceOrientationMask::portrait);

  // Without screens and without an app delegate, neither of the first two sources can answer.
  auto empty = std::make_shared<DAJO_BaseNavController>(std::optional<std::string>{},
                                                        std::optional<std::string>{});
  const auto all = empty->navigationControllerSupportedInterfaceOrientations(*empty);
  ASSERT_TRUE(all);
  // The four orientation bits add up to 2 + 4 + 8 + 16 = 30.
  EXPECT_EQ(static_cast<int>(*all), 30);
}

TEST_F(NavControllerTest, AppDelegateIsHeldWeakly) {
  auto app = std::make_shared<RecordingDelegate>();
  std::weak_ptr<RecordingDelegate> watch = app;
  nav->setDelegate(app);
  app.reset();
  // Expiry proves that the controller kept no owning reference; the app must keep its delegate
  // alive.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(nav->externalDelegate(), nullptr);

  nav->pushViewController(screen("second"), false);
  EXPECT_FALSE(nav->isPushingViewController()) << "didShow still handled without a delegate";
}

}  // namespace
}  // namespace dajo
