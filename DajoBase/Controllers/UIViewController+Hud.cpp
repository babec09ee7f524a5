/*
 * Puts progress overlays and a confirm dialog on a screen. The overlay functions all start from
 * replaceOverlay, which clears the screen's view and adds a fresh overlay; they then set its mode
 * and text and hand it back, so the caller can still adjust it. Messages with an icon and the
 * quick tip also schedule their own hiding, while the text and spinner overlays stay until hideHud
 * or the next overlay replaces them. showAlert is separate: it presents an alert controller and
 * leaves a visible overlay as it is.
 */
#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "platform/ui/core/UIImageView.h"
#include "platform/ui/core/UIScreen.h"

namespace dajo {

using platform::ProgressOverlay;
using platform::UIViewController;
using Mode = ProgressOverlay::Mode;

namespace {

constexpr const char* kLoadingText = "Loading...";
// Delays are in seconds and are passed to hideAnimated.
constexpr double kShortSuccessDelay = 0.5;
constexpr double kLongSuccessDelay = 2.0;
constexpr double kFailedDelay = 1.5;
constexpr double kLongFailedDelay = 2.0;
constexpr double kQuickTipDelay = 0.7;
// Below the centre by more than half the screen: the overlay keeps the box inside the view's
// margins, so the tip ends up at the bottom edge.
constexpr double kQuickTipBelowHalfScreen = 60;

// The overlay is already on the view when it is returned, so callers configure it after it has
// been added. The old one is hidden first and without animation; in the other order the hide call
// could pick the new overlay.
std::shared_ptr<ProgressOverlay> replaceOverlay(UIViewController& screen) {
  const auto view = screen.view();
  ProgressOverlay::hideForView(*view, false);
  return ProgressOverlay::showAddedTo(view, true);
}

// A template icon in the overlay's content colour; an empty image view when the asset is
// missing.
std::shared_ptr<platform::UIImageView> iconView(const char* name) {
  auto image = platform::UIImage::imageNamed(name);
  return std::make_shared<platform::UIImageView>(
      image ? image->imageWithRenderingMode(platform::UIImageRenderingMode::alwaysTemplate)
            : nullptr);
}

// Shared path for the success and error messages. `inDetails` picks the label that receives the
// message: success passes false and uses the title, both failures pass true and use the details.
// The other label is left untouched.
std::shared_ptr<ProgressOverlay> showIconMessage(UIViewController& screen, const char* icon,
                                                 const std::string& message, bool inDetails,
                                                 double delay) {
  auto overlay = replaceOverlay(screen);
  overlay->setMode(Mode::customView);
  // A missing asset still gives a custom view, only without an image, so the message is shown
  // either way.
  overlay->setCustomView(iconView(icon));
  (inDetails ? overlay->detailsLabel() : overlay->label())->setText(message);
  overlay->setSquare(false);
  overlay->hideAnimated(true, delay);
  return overlay;
}

}  // namespace

std::shared_ptr<ProgressOverlay> showHud(UIViewController& screen, const std::string& text) {
  auto overlay = replaceOverlay(screen);
  overlay->setMode(Mode::text);
  overlay->label()->setText(text);
  return overlay;
}

std::shared_ptr<ProgressOverlay> showDetailHud(UIViewController& screen, const std::string& text) {
  auto overlay = replaceOverlay(screen);
  overlay->setMode(Mode::text);
  overlay->detailsLabel()->setText(text);
  return overlay;
}

std::shared_ptr<ProgressOverlay> showProcessingHud(UIViewController& screen) {
  auto overlay = replaceOverlay(screen);
  overlay->setMode(Mode::spinner);
  return overlay;
}

std::shared_ptr<ProgressOverlay> showLoadingWithText(UIViewController& screen,
                                                     const std::optional<std::string>& text) {
  // Only an absent text falls back to the default; an empty string that was passed in is kept.
  // showHud leaves the overlay in text mode, so the mode is switched to the spinner afterwards, on
  // the same overlay, and the label keeps its text.
  auto overlay = showHud(screen, text.value_or(kLoadingText));
  overlay->setMode(Mode::spinner);
  return overlay;
}

std::shared_ptr<ProgressOverlay> showLoadingDetailText(UIViewController& screen,
                                                       const std::optional<std::string>& text) {
  // Same steps as showLoadingWithText, but through showDetailHud, so the text lands in the details
  // label.
  auto overlay = showDetailHud(screen, text.value_or(kLoadingText));
  overlay->setMode(Mode::spinner);
  return overlay;
}

std::shared_ptr<ProgressOverlay> showSuccessMessage(UIViewController& screen,
                                                    const std::string& message, bool isLong) {
  return showIconMessage(screen, "default_hud_success", message, false,
                         isLong ? kLongSuccessDelay : kShortSuccessDelay);
}

std::shared_ptr<ProgressOverlay> showFailedMessage(UIViewController& screen,
                                                   const std::string& message) {
  return showIconMessage(screen, "default_hud_error", message, true, kFailedDelay);
}

std::shared_ptr<ProgressOverlay> showLongFailedMessage(UIViewController& screen,
                                                       const std::string& message) {
  return showIconMessage(screen, "default_hud_error", message, true, kLongFailedDelay);
}

std::shared_ptr<ProgressOverlay> showQuickTipMessage(UIViewController& screen,
                                                     const std::string& message) {
  auto overlay = replaceOverlay(screen);
  overlay->setMode(Mode::text);
  overlay->detailsLabel()->setText(message);
  overlay->setSquare(false);
  const double screenHeight = platform::UIScreen::mainScreen().bounds().size.height;
  // On a screen 800 points high the vertical offset is 800 * 0.5 + 60 = 460. The horizontal offset
  // stays 0, which keeps the tip centred.
  overlay->setOffset({0, screenHeight * 0.5 + kQuickTipBelowHalfScreen});
  overlay->hideAnimated(true, kQuickTipDelay);
  return overlay;
}

std::shared_ptr<platform::UIAlertController> showAlert(UIViewController& screen,
                                                       const std::string& title,
                                                       const std::string& message,
                                                       const std::string& okTitle,
                                                       platform::UIAlertAction::Handler okhandler) {
  using platform::UIAlertAction;
  using platform::UIAlertActionStyle;
  auto alert = platform::UIAlertController::alertControllerWithTitle(
      title, message, platform::UIAlertControllerStyle::alert);
  alert->addAction(
      UIAlertAction::actionWithTitle(okTitle, UIAlertActionStyle::defaultStyle,
                                     [okhandler = std::move(okhandler)](UIAlertAction& action) {
                                       // The handler is optional: invoking an empty one would
                                       // fail, so without it tapping the button runs nothing here.
                                       if (okhandler)
                                         okhandler(action);
                                     }));
  // No handler is attached, so the caller is not told about a cancel.
  alert->addAction(UIAlertAction::actionWithTitle("取消", UIAlertActionStyle::cancel));
  screen.present(alert, true);
  return alert;
}

void hideHud(UIViewController& screen) {
  ProgressOverlay::hideForView(*screen.view(), false);
}

}  // namespace dajo
