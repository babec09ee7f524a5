#include "KLYBLELibrary/MRHexKeyboard.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "KLYBLELibrary/ResourceBundle.h"
#include "platform/ui/core/UIScreen.h"

namespace kly {

using platform::CGFloat;
using platform::CGPoint;
using platform::CGRect;
using platform::UIButton;
using platform::UIColor;
using platform::UIControlEvents;
using platform::UIControlState;

namespace {

constexpr const char* kDoneTitle = "Done";

UIColor sharedGrayKeyColor = UIColor::lightTextColor();

bool allDigits(const std::string& text) {
  // The unsigned char parameter matters because std::isdigit is undefined for negative values. An
  // empty string counts as all digits.
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char ch) { return std::isdigit(ch) != 0; });
}

}  // namespace

UIColor MRHexKeyboard::grayKeyColor() {
  return sharedGrayKeyColor;
}

MRHexKeyboard::MRHexKeyboard(const std::shared_ptr<platform::UITextField>& textField)
    : UIView(CGRect(0, 0, platform::UIScreen::mainScreen().bounds().size.width, kHeight)),
      textField_(textField) {
  // Must come before createButtons, which reads this colour for the "Done" and delete keys.
  sharedGrayKeyColor = UIColor::lightTextColor();
  setBackgroundColor(UIColor::lightGrayColor());
  createButtons();
}

platform::CGSize MRHexKeyboard::keySize() const {
  // Slightly less than a column, which leaves a thin gap between keys. At width 320 a key is 105.7
  // wide and the columns start at 0, 107 and 214, so the last key ends at 319.7.
  return {std::floor(bounds().size.width / 3.0) - 0.3, kKeyHeight};
}

std::string MRHexKeyboard::buttonTitleForNumber(platform::NSInteger number) {
  if (number >= 1 && number <= 9)
    return std::to_string(number);
  if (number >= 10 && number <= 15)
    return std::string(1, static_cast<char>('A' + (number - 10)));
  return {};
}

CGPoint MRHexKeyboard::buttonOriginPointForNumber(platform::NSInteger number) const {
  if (number < 1 || number > 18)
    return {};
  const CGFloat width = bounds().size.width;
  const CGFloat columns[] = {0, std::ceil(width / 3.0), std::ceil(width / 3.0 * 2.0)};
  // Key 17 has index 16, which is row 5, column 1: the middle of the bottom row.
  const auto index = number - 1;
  const auto row = index / 3;
  return {columns[index % 3], static_cast<CGFloat>(row) * kRowPitch};
}

void MRHexKeyboard::createButtons() {
  const auto size = keySize();
  auto rectFor = [&](platform::NSInteger number) {
    return CGRect(buttonOriginPointForNumber(number), size);
  };
  for (platform::NSInteger n = 1; n <= 15; ++n) {
    makeButtonWithRect(rectFor(n), buttonTitleForNumber(n), false);
  }
  makeButtonWithRect(rectFor(16), kDoneTitle, true);
  makeButtonWithRect(rectFor(17), "0", false);

  // This key gets an image but no title, and changeTextFieldText recognises delete by the missing
  // title. Giving it one would make it type that text.
  auto deleteKey = std::make_shared<UIButton>(rectFor(18));
  deleteKey->setImage(platform::UIImage::imageNamed("deleteButton", resourceBundle()),
                      UIControlState::normal);
  deleteKey->setBackgroundColor(grayKeyColor());
  addKeyActions(*deleteKey);
  addSubview(deleteKey);
}

std::shared_ptr<UIButton> MRHexKeyboard::makeButtonWithRect(const CGRect& rect,
                                                            const std::string& title,
                                                            bool grayBackground) {
  auto key = std::make_shared<UIButton>(rect);
  key->setTitle(title, UIControlState::normal);
  key->setTitleColor(UIColor::blackColor(), UIControlState::normal);
  key->titleLabel()->setFont(platform::UIFont::systemFontOfSize(allDigits(title) ? 25.0 : 20.0));
  key->setBackgroundColor(grayBackground ? grayKeyColor() : UIColor::whiteColor());
  addKeyActions(*key);
  addSubview(key);
  return key;
}

void MRHexKeyboard::addKeyActions(UIButton& key) {
  // Press, drag out and drag back in each swap the colour once, so a touch that ends outside has
  // already restored the key. A release inside makes its final swap in changeTextFieldText.
  key.addTarget(
      lifetime(),
      [this](platform::UIControl& sender) {
        changeButtonBackgroundColourForHighlight(static_cast<UIButton&>(sender));
      },
      UIControlEvents::touchDown | UIControlEvents::touchDragEnter |
          UIControlEvents::touchDragExit);
  key.addTarget(
      lifetime(),
      [this](platform::UIControl& sender) { changeTextFieldText(static_cast<UIButton&>(sender)); },
      UIControlEvents::touchUpInside);
}

void MRHexKeyboard::changeButtonBackgroundColourForHighlight(UIButton& key) {
  // Works as a toggle only while a key's colour is the shared gray or white: a white digit turns
  // gray when pressed, and the gray "Done" turns white.
  key.setBackgroundColor(key.backgroundColor() == grayKeyColor() ? UIColor::whiteColor()
                                                                 : grayKeyColor());
}

void MRHexKeyboard::changeTextFieldText(UIButton& key) {
  if (const auto field = textField_.lock()) {
    std::string text = field->text();
    if (const auto title = key.currentTitle()) {
      if (*title == kDoneTitle) {
        field->resignFirstResponder();
        // Runs a copy, so the action may itself call setDoneAction without destroying the function
        // being executed. An unset action is skipped.
        if (const auto action = doneAction_)
          action();
      } else if (text.empty()) {
        // On an empty field, 1 then A gives "0x1" and "0x1A". Three deletes then give "0x1", "0x"
        // and an empty text, so the next digit brings the prefix back.
        text = "0x" + *title;
      } else {
        text += *title;
      }
    } else if (!text.empty()) {
      // The "0x" prefix goes as one; a lone "x" just goes.
      text.erase(text.size() - (text.back() == 'x' ? std::min<std::size_t>(2, text.size()) : 1));
    }
    field->setText(std::move(text));
  }
  // Outside the field check, so the key regains its resting colour even when the field no longer
  // exists.
  changeButtonBackgroundColourForHighlight(key);
}

void MRHexKeyboard::press(const std::optional<std::string>& title) {
  for (const auto& view : subviews()) {
    auto key = std::dynamic_pointer_cast<UIButton>(view);
    if (key && key->currentTitle() == title) {
      changeButtonBackgroundColourForHighlight(*key);
      changeTextFieldText(*key);
      return;
    }
  }
}

void MRHexKeyboard::insertText(const std::string& text) {
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)))
      press(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c)))));
  }
}

void MRHexKeyboard::deleteBackward() {
  press(std::nullopt);
}

void MRHexKeyboard::insertNewline() {
  press(std::string(kDoneTitle));
}

}  // namespace kly
