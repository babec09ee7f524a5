/*
 * Checks the layer between a window and a window system without a real one: what it repaints, when
 * it asks for an update, and how it passes on sizes, text, pointer and wheel. Changes to views
 * mark damage and schedule an update; update() then paints that area into the kept frame and
 * returns it in window points. CountingHost only counts the requests, so a test decides for itself
 * when update() runs. Scene supplies a small window that has already been painted once.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls/UIScrollView.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/core/UITextField.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/render/ViewRenderer.h"
#include "tests/platform/ui/RenderChecks.h"

namespace {

using platform::CGRect;
using platform::UIColor;
using platform::WindowHost;

class CountingHost : public WindowHost {
 public:
  using WindowHost::WindowHost;
  int scheduled = 0;

 private:
  void scheduleUpdate() override { ++scheduled; }
};

// The host is declared last because it is built from the window, and so it is also destroyed
// first. At scale 2 its 200 by 300 points make a frame of 400 by 600 pixels.
struct Scene {
  std::shared_ptr<platform::UIWindow> window =
      std::make_shared<platform::UIWindow>(CGRect{0, 0, 200, 300});
  std::shared_ptr<platform::UIView> box =
      std::make_shared<platform::UIView>(CGRect{20, 40, 50, 50});
  std::shared_ptr<platform::UILabel> label =
      std::make_shared<platform::UILabel>(CGRect{20, 200, 160, 30});
  CountingHost host{window, {200, 300}, 2, WindowHost::Frame::desktop};

  Scene() {
    window->setBackgroundColor(UIColor::whiteColor());
    box->setBackgroundColor(UIColor::redColor());
    label->setText("旧 old");
    window->addSubview(box);
    window->addSubview(label);
    // Paints the first frame here, so that a test sees only the damage it causes itself.
    host.update();
  }

  // The frame the host keeps up to date, pixel for pixel the same as a full render.
  void expectFrameMatchesFullRender() const {
    const auto full = platform::renderView(*window, 2);
    const auto& frame = host.frame();
    // Checked first because the loop takes its bounds from the full render and uses them to read
    // the kept frame.
    ASSERT_EQ(frame.width(), full.width());
    int differing = 0;
    // Takes every third pixel both ways, one in nine, and counts the differences, so a mismatch
    // gives one failure and not thousands.
    for (int y = 0; y < full.height(); y += 3)
      for (int x = 0; x < full.width(); x += 3)
        differing += !near(frame.pixel(x, y), full.pixel(x, y), 0.01);
    EXPECT_EQ(differing, 0);
  }
};

TEST(WindowHostTest, RepaintsOnlyWhatChangedAndKeepsTheFrameAsAFullRenderWouldBe) {
  Scene scene;
  EXPECT_FALSE(scene.host.needsUpdate());
  EXPECT_EQ(scene.host.update(), CGRect()) << "nothing changed, nothing painted";

  scene.label->setText("新 new");
  const CGRect textDamage = scene.host.update();
  // Only the label is repainted, although the whole window could have been.
  EXPECT_EQ(textDamage, scene.label->frame());
  scene.expectFrameMatchesFullRender();

  // A move damages where the box was and where it is.
  scene.box->setFrame({120, 40, 50, 50});
  // The box covered x 20 to 70 and now covers 120 to 170; one rectangle around both is 150 wide.
  EXPECT_EQ(scene.host.update(), CGRect(20, 40, 150, 50));
  scene.expectFrameMatchesFullRender();

  // Hiding a view with subviews damages them too; removing one damages where it was.
  auto inner = std::make_shared<platform::UIView>(CGRect{40, 40, 30, 30});
  inner->setBackgroundColor(UIColor(0, 0, 1, 1));
  scene.box->addSubview(inner);
  // Paints the added view first, so that its own damage is not mixed with that of hiding the box.
  scene.host.update();
  scene.box->setHidden(true);
  // The inner view sits at 160,80 in the window and reaches 190,110, beyond the box's corner at
  // 170,90. The area around both is therefore 70 by 70 from 120,40.
  EXPECT_EQ(scene.host.update(), CGRect(120, 40, 70, 70));
  scene.label->removeFromSuperview();
  EXPECT_EQ(scene.host.update(), CGRect(20, 200, 160, 30));
  scene.expectFrameMatchesFullRender();
}

TEST(WindowHostTest, TellsTheWindowSystemOnceUntilItUpdates) {
  Scene scene;
  // Building the scene may already have asked for updates, so the counts below are taken from
  // here.
  const int before = scene.host.scheduled;
  scene.box->setBackgroundColor(UIColor(0, 1, 0, 1));
  scene.label->setText("x");
  scene.box->setNeedsLayout();
  // Three changes before an update make a single request.
  EXPECT_EQ(scene.host.scheduled, before + 1);
  scene.host.update();
  // A view outside the window tells no one.
  platform::UIView loose;
  loose.setNeedsDisplay();
  loose.setBackgroundColor(UIColor(0, 1, 0, 1));
  EXPECT_EQ(scene.host.scheduled, before + 1);
  scene.box->setAlpha(0.5);
  // The update in between re-armed the request, so the next change in the window asks again.
  EXPECT_EQ(scene.host.scheduled, before + 2);
}

TEST(WindowHostTest, AResizeGivesTheScreenItsSizeAndScaleAndLaysTheWindowOut) {
  Scene scene;
  auto root = std::make_shared<platform::UIView>();
  scene.window->setRootView(root);
  scene.host.update();
  scene.host.resize({320, 480}, 3);
  EXPECT_EQ(platform::UIScreen::mainScreen().bounds(), CGRect(0, 0, 320, 480));
  EXPECT_EQ(platform::UIScreen::mainScreen().scale(), 3);
  // A resize damages the whole window, not just the part that was added.
  EXPECT_EQ(scene.host.update(), CGRect(0, 0, 320, 480));
  EXPECT_EQ(root->frame(), CGRect(0, 0, 320, 480));
  // The frame is in pixels: 320 * 3 = 960 wide and 480 * 3 = 1440 high.
  EXPECT_EQ(scene.host.frame().width(), 960);
  EXPECT_EQ(scene.host.frame().height(), 1440);
}

TEST(WindowHostTest, ThePhoneFrameKeepsTheStatusBarClearAndTheDesktopOneDoesNot) {
  const auto phone = std::make_shared<platform::UIWindow>();
  // With no frame kind given, the host takes the phone one.
  WindowHost phoneHost(phone, {375, 667}, 1);
  EXPECT_EQ(phone->safeAreaInsets().top, WindowHost::kStatusBarHeight);
  const auto desktop = std::make_shared<platform::UIWindow>();
  WindowHost desktopHost(desktop, {375, 667}, 1, WindowHost::Frame::desktop);
  EXPECT_EQ(desktop->safeAreaInsets().top, 0);
}

TEST(WindowHostTest, TypedTextAndDeletesEditTheFieldWithTheFocus) {
  Scene scene;
  auto field = std::make_shared<platform::UITextField>(CGRect{10, 100, 180, 30});
  scene.window->addSubview(field);
  int changes = 0;
  field->addTarget(
      field->lifetime(), [&](platform::UIControl&) { ++changes; },
      platform::UIControlEvents::editingChanged);
  scene.host.insertText("lost");  // nothing has the focus yet
  // A press and release inside the field, which spans 10 to 190 by 100 to 130, gives it the focus.
  scene.host.pointerDown({50, 110});
  scene.host.pointerUp({50, 110});
  ASSERT_TRUE(field->isFirstResponder());
  scene.host.insertText("ab");
  scene.host.insertText("波");  // an input method's commit
  EXPECT_EQ(field->text(), "ab波");
  scene.host.deleteBackward();
  EXPECT_EQ(field->text(), "ab") << "a whole character goes";
  // One change for each insert, however many characters it brings, and one for the delete; the
  // text sent without a focus made none.
  EXPECT_EQ(changes, 3);
  field->resignFirstResponder();
  scene.host.insertText("c");
  EXPECT_EQ(field->text(), "ab");
}

TEST(WindowHostTest, AWheelScrollsTheScrollingViewUnderThePointerWithinItsEnds) {
  Scene scene;
  auto scrolling = std::make_shared<platform::UIScrollView>(CGRect{0, 0, 200, 150});
  // The content is 400 high in a view of 150, so the offset ends at 250; it is no wider than the
  // view, so there is no room sideways.
  scrolling->setContentSize({200, 400});
  scene.window->addSubview(scrolling);
  auto inside = std::make_shared<platform::UIView>(CGRect{10, 10, 50, 50});
  scrolling->addSubview(inside);
  scene.host.scroll({30, 30}, {0, 100});  // over a view inside it
  EXPECT_EQ(scrolling->contentOffset(), (platform::CGPoint{0, 100}));
  scene.host.scroll({30, 30}, {0, 1000});
  EXPECT_EQ(scrolling->contentOffset(), (platform::CGPoint{0, 250})) << "no further than its end";
  scene.host.scroll({30, 30}, {50, 0});
  EXPECT_EQ(scrolling->contentOffset(), (platform::CGPoint{0, 250})) << "it cannot move sideways";
  // y 250 is below the view, which ends at 150. Had the wheel reached it, the offset would have
  // dropped to 150.
  scene.host.scroll({100, 250}, {0, -100});  // below it
  EXPECT_EQ(scrolling->contentOffset(), (platform::CGPoint{0, 250}));
}

}  // namespace
