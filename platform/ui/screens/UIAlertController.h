#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/screens/Export.h"
#include "platform/ui/screens/UIAlertAction.h"
#include "platform/ui/screens/UIViewController.h"

namespace platform {

enum class UIAlertControllerStyle { actionSheet, alert };

// A dialog (alert) or a list of choices from the bottom (action sheet), shown by presenting
// it. Taps are injected with tapAction.
class PLATFORM_UI_SCREENS_EXPORT UIAlertController : public UIViewController {
 public:
  static std::shared_ptr<UIAlertController> alertControllerWithTitle(
      std::optional<std::string> title, std::optional<std::string> message,
      UIAlertControllerStyle preferredStyle);

  UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                    UIAlertControllerStyle preferredStyle)
      : alertMessage_(std::move(message)), preferredStyle_(preferredStyle) {
    setTitle(std::move(title));
  }

  const std::optional<std::string>& message() const { return alertMessage_; }
  UIAlertControllerStyle preferredStyle() const { return preferredStyle_; }
  void addAction(std::shared_ptr<UIAlertAction> action);
  const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }

  // A tap on the action with this title: the dialog is dismissed, then the action's handler
  // runs. Returns false when no action has the title.
  bool tapAction(const std::string& title);

  // The dimmed screen with the dialog: a box in the middle for an alert, boxes at the bottom
  // edge for an action sheet (the cancel action in a box of its own). Built from the actions
  // added so far.
  void loadView() override;

 private:
  std::optional<std::string> alertMessage_;
  UIAlertControllerStyle preferredStyle_;
  std::vector<std::shared_ptr<UIAlertAction>> actions_;
};

}  // namespace platform
