#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KLYBLELibrary/Export.h"
#include "platform/foundation/NSInteger.h"
#include "platform/ui/core/UIButton.h"
#include "platform/ui/core/UIKeyInput.h"
#include "platform/ui/core/UITextField.h"

namespace kly {

// An on-screen keyboard of the sixteen hex digits, a delete key and "Done", for one text
// field: typed digits go into the field after a leading "0x". The text is never validated.
// Typed on a hardware keyboard, a hex digit (either case), Backspace and Return press the
// matching key, "Done" for Return; other characters are ignored.
class KLYBLELIBRARY_EXPORT MRHexKeyboard : public platform::UIView, public platform::UIKeyInput {
 public:
  static constexpr platform::CGFloat kHeight = 305.0;
  static constexpr platform::CGFloat kKeyHeight = 50.3;
  static constexpr platform::CGFloat kRowPitch = kHeight / 6.0;

  // The main screen's width and 305 points high. Keeps the field weakly.
  explicit MRHexKeyboard(const std::shared_ptr<platform::UITextField>& textField);

  // Called after "Done" has taken the focus from the field.
  void setDoneAction(std::function<void()> doneAction) { doneAction_ = std::move(doneAction); }

  // Keys 1 to 18, six rows of three: 1-9, A-F, then "Done", "0" and delete.
  void createButtons();
  // One titled key, added to the keyboard.
  std::shared_ptr<platform::UIButton> makeButtonWithRect(const platform::CGRect& rect,
                                                         const std::string& title,
                                                         bool grayBackground);
  // "1" to "9" and "A" to "F" for keys 1 to 15; empty for any other number.
  static std::string buttonTitleForNumber(platform::NSInteger number);
  // The top-left point of keys 1 to 18; (0, 0) for any other number.
  platform::CGPoint buttonOriginPointForNumber(platform::NSInteger number) const;
  platform::CGSize keySize() const;

  // Swaps the key between the gray key colour and white.
  void changeButtonBackgroundColourForHighlight(platform::UIButton& key);
  // Applies a released key to the field, then returns the key to its resting colour.
  void changeTextFieldText(platform::UIButton& key);

  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void insertNewline() override;

  // The colour of the "Done" and delete keys, shared by all keyboards.
  static platform::UIColor grayKeyColor();

 private:
  void addKeyActions(platform::UIButton& key);
  // A key pressed and released where it stands; the one titled `title`, or the untitled
  // delete key for none.
  void press(const std::optional<std::string>& title);

  std::weak_ptr<platform::UITextField> textField_;
  std::function<void()> doneAction_;
};

}  // namespace kly
