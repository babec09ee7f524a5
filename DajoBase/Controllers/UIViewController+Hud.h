#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DajoBase/Export.h"
#include "platform/ui/screens/ProgressOverlay.h"
#include "platform/ui/screens/UIAlertController.h"
#include "platform/ui/screens/UIViewController.h"

namespace dajo {

// Overlays and alerts for any screen. Every show operation first removes the overlay on the
// screen's view at once, so a new overlay replaces the old one.

// Text only, in the title; stays until hidden.
DAJOBASE_EXPORT std::shared_ptr<platform::ProgressOverlay> showHud(
    platform::UIViewController& screen, const std::string& text);
// Text only, in the details; stays until hidden.
DAJOBASE_EXPORT std::shared_ptr<platform::ProgressOverlay> showDetailHud(
    platform::UIViewController& screen, const std::string& text);
// A spinner without text; stays until hidden.
DAJOBASE_EXPORT std::shared_ptr<platform::ProgressOverlay> showProcessingHud(
    platform::UIViewController& screen);
// A spinner with the text ("Loading..." when none is given) in the title or the details.
DAJOBASE_EXPORT std::shared_ptr<platform::ProgressOverlay> showLoadingWithText(
    platform::UIViewController& screen, const std::optional<std::string>& text);
DAJOBASE_EXPORT std::shared_ptr<platform::ProgressOverlay> showLoadingDetailText(
    platform::UIViewController& screen, const std::optional<std::string>& text);
// The success icon and the message; gone after 2.0 s when long, else 0.5 s.
DAJOBASE_EXPORT std::shared_ptr<platform::ProgressOverlay> showSuccessMessage(
    platform::UIViewController& screen, const std::string& message, bool isLong);
// The error icon and the message; gone after 1.5 s, or 2.0 s for the long one.
DAJOBASE_EXPORT std::shared_ptr<platform::ProgressOverlay> showFailedMessage(
    platform::UIViewController& screen, const std::string& message);
DAJOBASE_EXPORT std::shared_ptr<platform::ProgressOverlay> showLongFailedMessage(
    platform::UIViewController& screen, const std::string& message);
// A short text at the bottom edge; gone after 0.7 s.
DAJOBASE_EXPORT std::shared_ptr<platform::ProgressOverlay> showQuickTipMessage(
    platform::UIViewController& screen, const std::string& message);
// A confirm dialog with `okTitle` and "取消"; `okhandler` runs when `okTitle` is tapped.
DAJOBASE_EXPORT std::shared_ptr<platform::UIAlertController> showAlert(
    platform::UIViewController& screen, const std::string& title, const std::string& message,
    const std::string& okTitle, platform::UIAlertAction::Handler okhandler);
// Removes the overlay shown on the screen, without animation.
DAJOBASE_EXPORT void hideHud(platform::UIViewController& screen);

}  // namespace dajo
