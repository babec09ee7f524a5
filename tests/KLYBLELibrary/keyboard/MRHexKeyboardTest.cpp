/*
 * Checks a hex keyboard by placing it in a window beside the text field it edits and sending
 * touches at the centres of its keys. The fixture builds the window, field and keyboard afresh for
 * each test and finds keys by number, so layout, colours and edits are all checked through one
 * numbering. A tap travels from the window to a key, and the tests then read the result back from
 * the field's text, its focus and the key's background. The last test leaves touches aside and
 * counts ink in rendered pixels.
 */
#include <gtest/gtest.h>

#include "KLYBLELibrary/MRHexKeyboard.h"
#include "KLYBLELibrary/ResourceBundle.h"
#include "platform/ui/core/UIImageView.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/core/UIWindow.h"
#include "platform/ui/render/ViewRenderer.h"

namespace kly {
namespace {

using platform::CGPoint;
using platform::CGRect;
using platform::UIButton;
using platform::UIColor;
using platform::UIFont;

// Row pitch: 305 points of height over six rows, about 50.83. With keys 50.3 high, roughly half a
// point stays free between rows.
constexpr double kRow = 305.0 / 6.0;

class MRHexKeyboardTest : public ::testing::Test {
 protected:
  // The keyboard is given no frame of its own, so the screen size is fixed before it is built. The
  // field starts at y 400, below the keyboard's 305 points, so a tap on a key cannot land on the
  // field.
  void SetUp() override {
    platform::UIScreen::mainScreen().setBounds({0, 0, 375, 667});
    keyboard = std::make_shared<MRHexKeyboard>(field);
    window->addSubview(field);
    window->addSubview(keyboard);
  }

  // Numbers start at 1 and follow subview order, so key 18 is subview 17. The cast is unchecked:
  // each subview asked for must be a button.
  std::shared_ptr<UIButton> key(int number) {
    return std::static_pointer_cast<UIButton>(keyboard->subviews().at(number - 1));
  }
  // The point is in the keyboard's coordinates and serves as a window point only because the
  // keyboard sits at the window's origin. Key 5 gives x = 125 + 62.35 = 187.35.
  CGPoint centreOf(int number) {
    const CGRect f = key(number)->frame();
    return {f.midX(), f.midY()};
  }
  UIColor restingColour(int number) {
    return number == 16 || number == 18 ? MRHexKeyboard::grayKeyColor() : UIColor::whiteColor();
  }

  std::shared_ptr<platform::UIWindow> window =
      std::make_shared<platform::UIWindow>(CGRect(0, 0, 375, 667));
  std::shared_ptr<platform::UITextField> field =
      std::make_shared<platform::UITextField>(CGRect(0, 400, 375, 40));
  std::shared_ptr<MRHexKeyboard> keyboard;
};

TEST_F(MRHexKeyboardTest, LaysOutEighteenKeysOnAThreeHundredSeventyFivePointScreen) {
  EXPECT_EQ(keyboard->frame(), CGRect(0, 0, 375, 305));
  EXPECT_EQ(keyboard->backgroundColor(), UIColor::lightGrayColor());
  EXPECT_EQ(MRHexKeyboard::grayKeyColor(), UIColor::lightTextColor());
  ASSERT_EQ(keyboard->subviews().size(), 18u);

  const char* titles[] = {"1", "2", "3", "4", "5", "6", "7",    "8", "9",
                          "A", "B", "C", "D", "E", "F", "Done", "0"};
  const double columns[] = {0, 125, 250};
  for (int n = 1; n <= 18; ++n) {
    SCOPED_TRACE(n);
    const CGRect f = key(n)->frame();
    EXPECT_EQ(f.origin.x, columns[(n - 1) % 3]);
    // Three keys to a row: n = 17 gives column 16 % 3 = 1 and row 16 / 3 = 5, so x is 125 and y
    // about 254.17.
    const int row = (n - 1) / 3;
    EXPECT_DOUBLE_EQ(f.origin.y, row * kRow);
    EXPECT_DOUBLE_EQ(f.size.width, 124.7);
    EXPECT_DOUBLE_EQ(f.size.height, 50.3);
    EXPECT_EQ(key(n)->backgroundColor(), restingColour(n));
    // The delete key shows an image in place of a title. Leaving the loop body here also keeps
    // titles[17] from being read, as the array ends at index 16.
    if (n == 18) {
      EXPECT_FALSE(key(n)->currentTitle());
      ASSERT_TRUE(key(n)->currentImage());
      EXPECT_EQ(key(n)->currentImage(),
                platform::UIImage::imageNamed("deleteButton", resourceBundle()));
      continue;
    }
    EXPECT_EQ(key(n)->currentTitle(), titles[n - 1]);
    EXPECT_EQ(key(n)->titleColorForState(platform::UIControlState::normal), UIColor::blackColor());
    const bool digit = n <= 9 || n == 17;
    EXPECT_EQ(key(n)->titleLabel()->font(), UIFont::systemFontOfSize(digit ? 25.0 : 20.0));
  }
  // Key 16 shows "Done", yet the title lookup gives an empty string for it. Number 19, one past
  // the last key, gets the zero point.
  EXPECT_EQ(MRHexKeyboard::buttonTitleForNumber(16), "");
  EXPECT_EQ(keyboard->buttonOriginPointForNumber(19), CGPoint());
}

struct EditCase {
  std::string before;
  int key;  // 1-15 hex keys, 17 is "0", 18 is delete
  std::string after;
};

class MRHexKeyboardEditTest : public MRHexKeyboardTest,
                              public ::testing::WithParamInterface<EditCase> {};

// The colour is checked after the edit because the tap includes a press, which turns a white key
// gray until it is released.
TEST_P(MRHexKeyboardEditTest, ReleasedKeyEditsTheFieldAndTheKeyComesBackToRest) {
  const auto& c = GetParam();
  field->setText(c.before);
  window->tap(centreOf(c.key));
  EXPECT_EQ(field->text(), c.after);
  EXPECT_EQ(key(c.key)->backgroundColor(), restingColour(c.key));
}

INSTANTIATE_TEST_SUITE_P(Cases, MRHexKeyboardEditTest,
                         ::testing::Values(EditCase{"", 10, "0xA"},            // first key adds 0x
                                           EditCase{"0xA", 11, "0xAB"},        // no second prefix
                                           EditCase{"", 17, "0x0"},            //
                                           EditCase{"0xA", 18, "0x"},          // delete one digit
                                           EditCase{"0x", 18, ""},             // prefix goes as one
                                           EditCase{"", 18, ""},               // nothing to delete
                                           EditCase{"x", 18, ""},              // never before start
                                           EditCase{"12", 18, "1"},            //
                                           EditCase{"hello", 15, "helloF"}));  // not validated

TEST_F(MRHexKeyboardTest, DoneTakesTheFocusAndCallsTheActionOnceLeavingTheText) {
  int done = 0;
  keyboard->setDoneAction([&] { ++done; });
  field->setText("0x1F");
  ASSERT_TRUE(field->becomeFirstResponder());
  window->tap(centreOf(16));
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(field->text(), "0x1F");
  EXPECT_EQ(key(16)->backgroundColor(), MRHexKeyboard::grayKeyColor());

  // With no action set, Done must still take the focus away. The field is focused again first, or
  // the final check would pass without the tap doing anything.
  keyboard->setDoneAction(nullptr);
  ASSERT_TRUE(field->becomeFirstResponder());
  window->tap(centreOf(16));
  EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(MRHexKeyboardTest, PressHighlightsAndDraggingOutRestoresWithoutEditing) {
  field->setText("0x");
  window->touchBegan(centreOf(5));
  EXPECT_EQ(key(5)->backgroundColor(), MRHexKeyboard::grayKeyColor());
  // y = 600 lies below both the keyboard and the field, so the touch ends over neither. An
  // unwanted edit would show as "0x5".
  window->touchMoved({centreOf(5).x, 600});
  EXPECT_EQ(key(5)->backgroundColor(), UIColor::whiteColor());
  window->touchEnded({centreOf(5).x, 600});
  EXPECT_EQ(field->text(), "0x");
  EXPECT_EQ(key(5)->backgroundColor(), UIColor::whiteColor());
}

TEST_F(MRHexKeyboardTest, AGoneFieldIsLeftAloneAndTheKeyStillRests) {
  field->removeFromSuperview();
  field.reset();
  window->tap(centreOf(3));
  window->tap(centreOf(18));
  EXPECT_EQ(key(3)->backgroundColor(), UIColor::whiteColor());
  EXPECT_EQ(key(18)->backgroundColor(), MRHexKeyboard::grayKeyColor());
}

// Rows of ink, top to bottom, down the middle column of the delete key's image: one cross
// gives one run; an image drawn on every other row gives many.
TEST_F(MRHexKeyboardTest, TheDeleteKeyIsSharpAndWholeAtEveryScale) {
  auto& screen = platform::UIScreen::mainScreen();
  // The screen object is shared with other tests, so its scale is kept here and put back after the
  // loop.
  const double scaleBefore = screen.scale();
  for (const int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    screen.setScale(scale);
    const auto image = platform::UIImage::imageNamed("deleteButton", resourceBundle());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), scale) << "drawn for this scale";
    EXPECT_EQ(image->size().width, 44);
    EXPECT_EQ(image->size().height, 32);
    // The view has the image's own size in points, so the drawing is not stretched: at scale 3 it
    // covers 132 by 96 pixels.
    auto view = std::make_shared<platform::UIImageView>(CGRect(0, 0, 44, 32));
    view->setBackgroundColor(UIColor::whiteColor());
    view->setImage(image);
    const auto pixels = platform::renderView(*view, scale);
    int runs = 0;
    bool inked = false;
    // Through the cross, clear of the key's outline.
    const int x = static_cast<int>(27.0 * scale);
    for (int y = 8 * scale; y < 24 * scale; ++y) {
      const bool ink = pixels.pixel(x, y).red() < 0.6;
      // A run is counted only where ink follows a row without ink: rows off, on, on, off, on give
      // 2.
      runs += ink && !inked;
      inked = ink;
    }
    EXPECT_EQ(runs, 1);
  }
  screen.setScale(scaleBefore);
}

}  // namespace
}  // namespace kly
