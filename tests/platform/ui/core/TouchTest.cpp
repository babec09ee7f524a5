/*
 * Sends touches to a window and checks who receives them and what follows: control events,
 * highlighting, taps seen by a recognizer, and focus. The fixture nests a button in a panel in the
 * window and logs the button's events as words, so a test can compare the whole sequence. Touch
 * points are in window coordinates, where the button covers x 50 to 150 and y 150 to 190.
 */
#include <gtest/gtest.h>

#include "platform/ui/core/UIButton.h"
#include "platform/ui/core/UITapGestureRecognizer.h"
#include "platform/ui/core/UITextField.h"
#include "platform/ui/core/UIWindow.h"

namespace platform {
namespace {

class TouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window->addSubview(panel);
    panel->addSubview(button);
    button->addTarget(
        target, [this](UIControl&) { events.emplace_back("down"); }, UIControlEvents::touchDown);
    button->addTarget(
        target, [this](UIControl&) { events.emplace_back("enter"); },
        UIControlEvents::touchDragEnter);
    button->addTarget(
        target, [this](UIControl&) { events.emplace_back("exit"); },
        UIControlEvents::touchDragExit);
    button->addTarget(
        target, [this](UIControl&) { events.emplace_back("up-inside"); },
        UIControlEvents::touchUpInside);
    button->addTarget(
        target, [this](UIControl&) { events.emplace_back("up-outside"); },
        UIControlEvents::touchUpOutside);
  }

  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect(0, 0, 375, 667));
  std::shared_ptr<UIView> panel = std::make_shared<UIView>(CGRect(0, 100, 375, 200));
  std::shared_ptr<UIButton> button = std::make_shared<UIButton>(CGRect(50, 50, 100, 40));
  // The number is never read; what counts is the object's lifetime, as the button's actions are
  // registered against it.
  std::shared_ptr<int> target = std::make_shared<int>();
  std::vector<std::string> events;
};

TEST_F(TouchTest, TapInsideSendsTouchDownThenTouchUpInside) {
  EXPECT_EQ(window->hitTest({60, 160}), button);
  window->touchBegan({60, 160});
  EXPECT_TRUE(button->isHighlighted());
  window->touchEnded({60, 160});
  EXPECT_FALSE(button->isHighlighted());
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));
}

TEST_F(TouchTest, DraggingOutAndBackReportsCrossingsAndWhereTheFingerLifts) {
  window->touchBegan({60, 160});
  // 60 points below the button's lower edge, which counts as leaving it; the next point is inside
  // again.
  window->touchMoved({60, 250});
  window->touchMoved({70, 165});
  // Outside the panel as well, yet the button still gets the events, since the touch belongs to
  // the view on which it began.
  window->touchMoved({300, 400});
  window->touchEnded({300, 400});
  EXPECT_EQ(events, (std::vector<std::string>{"down", "exit", "enter", "exit", "up-outside"}));
}

TEST_F(TouchTest, HiddenOrNonInteractiveViewsLetTouchesThrough) {
  button->setHidden(true);
  EXPECT_EQ(window->hitTest({60, 160}), panel);
  button->setHidden(false);
  panel->setUserInteractionEnabled(false);
  // The button is visible again, but a panel that takes no touches shuts out its subviews too, so
  // the window itself is hit.
  EXPECT_EQ(window->hitTest({60, 160}), window);
  window->tap({60, 160});
  EXPECT_TRUE(events.empty());
}

TEST_F(TouchTest, ActionsOfAGoneTargetAreNeverCalled) {
  // This was the only owner, so the button must not be keeping the target alive; its actions lapse
  // with it.
  target.reset();
  window->tap({60, 160});
  EXPECT_TRUE(events.empty());
}

TEST_F(TouchTest, TapRecognizerFiresOnlyForATapAndCancelsTheViewsTouch) {
  int taps = 0;
  auto recognizer =
      std::make_shared<UITapGestureRecognizer>(target, [&](UIGestureRecognizer&) { ++taps; });
  // The recognizer sits on the panel and still sees touches that land on the button inside it.
  panel->addGestureRecognizer(recognizer);
  window->tap({60, 160});
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"down"}));  // then cancelled, no up-inside
  events.clear();
  // Starts beside the button and moves 140 points, too far for a tap.
  window->drag({10, 110}, {10, 250});
  EXPECT_EQ(taps, 1);
  window->tap({10, 110});  // outside the button
  EXPECT_EQ(taps, 2);
  EXPECT_TRUE(events.empty());
}

TEST_F(TouchTest, TappingATextFieldGivesItTheFocusAwayFromAnother) {
  auto first = std::make_shared<UITextField>(CGRect(0, 0, 100, 30));
  auto second = std::make_shared<UITextField>(CGRect(0, 40, 100, 30));
  window->addSubview(first);
  window->addSubview(second);
  // The fields cover y 0 to 30 and 40 to 70, both above the panel at y 100, so nothing lies over
  // them.
  window->tap({10, 10});
  EXPECT_TRUE(first->isFirstResponder());
  window->tap({10, 50});
  EXPECT_FALSE(first->isFirstResponder());
  EXPECT_TRUE(second->isFirstResponder());
  // Focus can also be given up without another field taking it.
  EXPECT_TRUE(second->resignFirstResponder());
  EXPECT_FALSE(second->isFirstResponder());
}

}  // namespace
}  // namespace platform
