/*
 * Drives a shown menu with taps on virtual time and checks what its callback and delegate are
 * told, in which order, and when the views leave the window. Tests run the loop for 0.3 seconds
 * after showing so that the opening animation is over before they tap. Recorders write the calls
 * into a list owned by the test, which is then compared whole. Further tests cover which delegate
 * wins, a delegate that has died, and taps on the mask outside the menu.
 */
#include "tests/DajoBase/PopupMenu/PopupMenuFixture.h"

namespace dajo::testing {
namespace {

using platform::CGPoint;
using platform::UIColor;

// Turns delegate calls into text in a list shared with the test, so their order can be compared
// with that of a callback or of a second recorder under another name. The list is held by
// reference and must outlive the recorder.
class Recorder : public PopupMenuDelegate {
 public:
  explicit Recorder(std::vector<std::string>& events, std::string name = "delegate")
      : events_(events), name_(std::move(name)) {}

  void popupMenuDidSelected(std::int64_t index, PopupMenu&) override {
    events_.push_back(name_ + " selected " + std::to_string(index));
  }
  void popupMenuBeganShow() override { events_.push_back(name_ + " began show"); }
  void popupMenudidShow() override { events_.push_back(name_ + " did show"); }
  void popupMenuBeganDismiss() override { events_.push_back(name_ + " began dismiss"); }
  void popupMenuDidDismiss() override { events_.push_back(name_ + " did dismiss"); }

 private:
  std::vector<std::string>& events_;
  std::string name_;
};

// Only the required operation.
class SelectionOnly : public PopupMenuDelegate {
 public:
  // Leaving out the other operations compiles only while PopupMenuDelegate gives them default
  // bodies.
  void popupMenuDidSelected(std::int64_t index, PopupMenu&) override { selected.push_back(index); }
  std::vector<std::int64_t> selected;
};

// A view under the mask that counts the taps reaching it.
class TapCounter : public platform::UIView {
 public:
  using UIView::UIView;
  void touchesEnded(const platform::UITouch&) override { ++taps; }
  int taps = 0;
};

TEST_F(PopupMenuTest, ShowGrowsOutOfTheArrowAndTellsTheDelegateWhenDone) {
  std::vector<std::string> events;
  auto delegate = std::make_shared<Recorder>(events);
  auto menu = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120, delegate, {});

  // Later subviews lie on top, so the mask at index 0 is under the menu at index 1. The count of 2
  // relies on TearDown having emptied the window, which all tests in the process share.
  ASSERT_EQ(window().subviews().size(), 2u);
  EXPECT_EQ(window().subviews()[0], menu->menuBackView());
  EXPECT_EQ(window().subviews()[1], menu);
  EXPECT_EQ(menu->menuBackView()->frame(), (platform::CGRect{0, 0, 375, 667}));
  EXPECT_EQ(menu->menuBackView()->backgroundColor(), UIColor(0, 0, 0, 0.1));
  // The loop hasn't run yet, but the views already hold their final values: an animation sets the
  // end state at once, and its completion is what waits.
  EXPECT_EQ(menu->alpha(), 1);
  EXPECT_EQ(menu->menuBackView()->alpha(), 1);
  EXPECT_TRUE(menu->transform().isIdentity());
  EXPECT_EQ(events, (std::vector<std::string>{"delegate began show"}));

  // At 0.2 seconds the show is still unfinished; by 0.3 its completion has told the delegate.
  runFor(0.2);
  EXPECT_EQ(events.size(), 1u);
  runFor(0.1);
  EXPECT_EQ(events, (std::vector<std::string>{"delegate began show", "delegate did show"}));
}

TEST_F(PopupMenuTest, RowTapTellsTheCallbackThenTheDelegateAndDismisses) {
  std::vector<std::string> events;
  auto delegate = std::make_shared<Recorder>(events);
  PopupMenu* reported = nullptr;
  auto menu = PopupMenu::showAtPoint(
      {100, 100}, titles(3), std::nullopt, 120,
      [&](std::int64_t index, const std::string& title, PopupMenu& m) {
        events.push_back("callback " + std::to_string(index) + " " + title);
        reported = &m;
      },
      [&](PopupMenu& m) { m.setDelegate(delegate); });
  runFor(0.3);
  // Drops the show events, so the comparison below starts with the tap.
  events.clear();

  window().tap(rowCentre(*menu, 1));
  EXPECT_EQ(reported, menu.get());
  EXPECT_FALSE(menu->tableView()->indexPathForSelectedRow());
  // The callback is served before the delegate, and a dismissal begins after each of them, hence
  // "began dismiss" twice for one tap.
  EXPECT_EQ(events, (std::vector<std::string>{"callback 1 item 1", "delegate began dismiss",
                                              "delegate selected 1", "delegate began dismiss"}));
  // Alpha and scale take their closing values at once, but the menu stays in the window until the
  // animation has ended.
  EXPECT_EQ(menu->alpha(), 0);
  EXPECT_EQ(menu->transform(), platform::CGAffineTransform::makeScale(0.1, 0.1));
  EXPECT_TRUE(isOnScreen(*menu));

  runFor(0.3);
  EXPECT_EQ(events.back(), "delegate did dismiss");
  // Dismissal began twice, yet its end may be told just once. The menu then lets go of its
  // delegate and leaves the window together with the mask.
  EXPECT_EQ(std::count(events.begin(), events.end(), "delegate did dismiss"), 1);
  EXPECT_FALSE(menu->delegate());
  EXPECT_FALSE(isOnScreen(*menu));
  EXPECT_FALSE(isOnScreen(*menu->menuBackView()));
}

TEST_F(PopupMenuTest, KeepsOpenAfterASelectionWhenDismissOnSelectedIsOff) {
  auto delegate = std::make_shared<SelectionOnly>();
  std::vector<std::int64_t> called;
  auto menu = PopupMenu::showAtPoint(
      {100, 100}, titles(3), std::nullopt, 120,
      [&](std::int64_t index, const std::string&, PopupMenu&) { called.push_back(index); },
      [&](PopupMenu& m) {
        m.setDelegate(delegate);
        m.setDismissOnSelected(false);
      });
  runFor(0.3);

  // Two taps on different rows show that the menu still takes touches after a selection. The 0.5
  // seconds that follow are longer than a dismissal needs, so a menu still on screen was not
  // closing.
  window().tap(rowCentre(*menu, 2));
  window().tap(rowCentre(*menu, 0));
  runFor(0.5);
  EXPECT_EQ(called, (std::vector<std::int64_t>{2, 0}));
  EXPECT_EQ(delegate->selected, (std::vector<std::int64_t>{2, 0}));
  EXPECT_TRUE(isOnScreen(*menu));
  EXPECT_EQ(menu->alpha(), 1);
}

TEST_F(PopupMenuTest, DelegateFormsWithSettingsReplaceADelegateSetInside) {
  std::vector<std::string> events;
  auto given = std::make_shared<Recorder>(events, "given");
  auto inner = std::make_shared<Recorder>(events, "inner");
  auto anchor = std::make_shared<platform::UIView>(platform::CGRect{50, 50, 100, 40});
  window().addSubview(anchor);

  // The delegate passed as an argument wins over the one set in the closure. It must also be in
  // place before the show is announced, since both "began show" events come from "given" and none
  // from "inner".
  auto atPoint = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120, given,
                                        [&](PopupMenu& m) { m.setDelegate(inner); });
  EXPECT_EQ(atPoint->delegate(), given);
  auto onView = PopupMenu::showRelyOnView(*anchor, titles(3), std::nullopt, 120, given,
                                          [&](PopupMenu& m) { m.setDelegate(inner); });
  EXPECT_EQ(onView->delegate(), given);
  EXPECT_EQ(events, (std::vector<std::string>{"given began show", "given began show"}));
}

TEST_F(PopupMenuTest, ADelegateThatIsGoneIsNotCalled) {
  auto delegate = std::make_shared<SelectionOnly>();
  auto menu = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120, delegate, {});
  runFor(0.3);
  // The menu doesn't own its delegate, so this destroys it. There is no callback either, so the
  // tap on row 0 has nobody to tell, and the menu stays on screen.
  delegate.reset();
  window().tap(rowCentre(*menu, 0));
  runFor(0.3);
  EXPECT_TRUE(isOnScreen(*menu));
}

TEST_F(PopupMenuTest, MaskTapClosesTheMenu) {
  std::vector<std::string> events;
  auto delegate = std::make_shared<Recorder>(events);
  auto menu = PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120, delegate,
                                     [](PopupMenu& m) { m.setShowMaskView(false); });
  runFor(0.3);
  // Hiding the mask just makes it clear: it still covers the window and takes the tap at (300,
  // 600), away from the menu. Unlike a row tap, this begins one dismissal.
  EXPECT_EQ(menu->menuBackView()->backgroundColor(), UIColor::clearColor());

  window().tap({300, 600});
  runFor(0.3);
  EXPECT_EQ(events, (std::vector<std::string>{"delegate began show", "delegate did show",
                                              "delegate began dismiss", "delegate did dismiss"}));
  EXPECT_FALSE(isOnScreen(*menu));
}

TEST_F(PopupMenuTest, MaskSwallowsTapsWhenTouchOutsideIsOff) {
  auto below = std::make_shared<TapCounter>(platform::CGRect{0, 0, 375, 667});
  window().addSubview(below);
  // Proves that the view below can be reached at this point. A count still at 1 after the second
  // tap then means that the mask took it.
  window().tap({300, 600});
  ASSERT_EQ(below->taps, 1);

  auto menu =
      PopupMenu::showAtPoint({100, 100}, titles(3), std::nullopt, 120, PopupMenu::DidSelectRow{},
                             [](PopupMenu& m) { m.setDismissOnTouchOutside(false); });
  runFor(0.3);
  window().tap({300, 600});
  runFor(0.3);
  EXPECT_EQ(below->taps, 1);
  EXPECT_TRUE(isOnScreen(*menu));
  EXPECT_EQ(menu->alpha(), 1);
}

TEST(PopupMenuArchiveDeathTest, LoadingFromAnInterfaceDescriptionStops) {
  const platform::NSCoder coder;
  // The braces matter: PopupMenu(coder) as a statement would declare a new variable named coder
  // instead of calling the constructor. The parentheses in the message are escaped because
  // EXPECT_DEATH matches it as a regular expression.
  EXPECT_DEATH(PopupMenu{coder}, "Fatal error: init\\(coder:\\) has not been implemented");
  EXPECT_DEATH(PopupMenuCell{coder}, "Fatal error: init\\(coder:\\) has not been implemented");
}

}  // namespace
}  // namespace dajo::testing
