/*
 * Builds alerts and their actions as shared objects and runs an action chosen by its title.
 * Actions stay in the order they were added, and null ones are dropped, so the title search can
 * dereference each entry.
 */
#include "platform/ui/UIAlertController.h"

#include <algorithm>

namespace platform {

std::shared_ptr<UIAlertAction> UIAlertAction::actionWithTitle(std::optional<std::string> title,
                                                              UIAlertActionStyle style,
                                                              Handler handler) {
  return std::make_shared<UIAlertAction>(std::move(title), style, std::move(handler));
}

std::shared_ptr<UIAlertController> UIAlertController::alertControllerWithTitle(
    std::optional<std::string> title, std::optional<std::string> message,
    UIAlertControllerStyle preferredStyle) {
  return std::make_shared<UIAlertController>(std::move(title), std::move(message), preferredStyle);
}

void UIAlertController::addAction(std::shared_ptr<UIAlertAction> action) {
  if (action)
    actions_.push_back(std::move(action));
}

bool UIAlertController::tapAction(const std::string& title) {
  // With duplicate titles the first action added wins.
  const auto it = std::find_if(actions_.begin(), actions_.end(),
                               [&](const auto& action) { return action->title() == title; });
  if (it == actions_.end())
    return false;
  // The dialog may be released by its dismissal; the action stays for its handler.
  const auto action = *it;
  // Holds the controller until the handler returns, if a shared pointer owns it. The dismissal
  // comes first, so the handler runs after it has been requested.
  const auto self = weak_from_this().lock();
  dismiss(true);
  if (action->handler_)
    action->handler_(*action);
  return true;
}

}  // namespace platform
