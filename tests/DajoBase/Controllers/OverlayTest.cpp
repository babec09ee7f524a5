/*
 * Tests the helpers that show messages, spinners and tips over a screen's view. Time is advanced
 * by running the main run loop for a chosen span, so the automatic hiding is checked just before
 * and just after its delay. Each test gets a fresh screen, while the icon folder is registered
 * once for the whole suite.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/UIImageView.h"
#include "platform/ui/core/UIScreen.h"

namespace dajo {
namespace {

using platform::ProgressOverlay;
using Mode = ProgressOverlay::Mode;

// An app resource folder holding the success icon only, so the error icon is missing.
class OverlayTest : public ::testing::Test {
 protected:
  // Runs once, as the folder is added to a list shared by the process. The process id in its name
  // keeps test runs side by side from using the same folder.
  static void SetUpTestSuite() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("overlay-icons-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the folder is registered.
    std::ofstream(dir / "default_hud_success.png") << "icon";
    platform::UIImage::addResourceDirectory(dir);
  }

  // Counts only direct children of the view that are overlays; other subviews fail the cast and
  // add 0.
  int overlayCount() const {
    int count = 0;
    for (const auto& view : screen->view()->subviews())
      count += std::dynamic_pointer_cast<ProgressOverlay>(view) != nullptr;
    return count;
  }
  // True while the overlay is attached to the screen's view, which includes the time it is fading
  // out.
  bool isShown(const std::shared_ptr<ProgressOverlay>& overlay) const {
    return overlay->superview() == screen->view();
  }
  void run(double secondsToRun) {
    platform::RunLoop::main().runFor(platform::seconds(secondsToRun));
  }

  std::shared_ptr<MH_VC_BaseViewController> screen =
      std::make_shared<MH_VC_BaseViewController>(std::nullopt, std::nullopt);
};

TEST_F(OverlayTest, MessagesHideThemselvesAfterTheirDurations) {
  // Pairs a helper with the delay in seconds after which its overlay starts to hide.
  struct Case {
    const char* name;
    std::function<std::shared_ptr<ProgressOverlay>(MH_VC_BaseViewController&)> show;
    double delay;
  };
  const Case cases[] = {
      {"success", [](auto& s) { return showSuccessMessage(s, "已保存", false); }, 0.5},
      {"long success", [](auto& s) { return showSuccessMessage(s, "已保存", true); }, 2.0},
      {"failed", [](auto& s) { return showFailedMessage(s, "失败"); }, 1.5},
      {"long failed", [](auto& s) { return showLongFailedMessage(s, "失败"); }, 2.0},
      {"quick tip", [](auto& s) { return showQuickTipMessage(s, "提示"); }, 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto overlay = c.show(*screen);
    // For a delay of 0.5 this stops at 0.49 with the overlay fully shown; 0.02 later, at 0.51, it
    // is fading. One more animation duration takes it off the view.
    run(c.delay - 0.01);
    EXPECT_TRUE(isShown(overlay));
    EXPECT_FALSE(overlay->isHiding());
    run(0.02);
    EXPECT_TRUE(overlay->isHiding()) << "fades out, animated";
    run(ProgressOverlay::kAnimationDuration);
    EXPECT_FALSE(isShown(overlay));
  }
}

TEST_F(OverlayTest, ANewOverlayReplacesTheCurrentOneAtOnce) {
  const auto failed = showFailedMessage(*screen, "失败");
  // Shown while the failure message still has its 1.5 seconds to run, and the older overlay goes
  // without a fade.
  const auto hud = showHud(*screen, "请稍候");
  EXPECT_FALSE(isShown(failed));
  EXPECT_EQ(overlayCount(), 1);
  EXPECT_EQ(ProgressOverlay::overlayForView(*screen->view()), hud);

  // Passes the 1.5 seconds of the replaced message, so a timer tied to the view rather than to its
  // overlay would show up here.
  run(1.6);
  EXPECT_TRUE(isShown(hud)) << "the replaced overlay's timer does not end the new one";
}

TEST_F(OverlayTest, TextAndSpinnerOverlaysStayUntilHidden) {
  const auto hud = showHud(*screen, "请稍候");
  EXPECT_EQ(hud->mode(), Mode::text);
  EXPECT_EQ(hud->label()->text(), "请稍候");
  // A minute is far beyond the longest automatic delay of 2.0 seconds.
  run(60);
  EXPECT_TRUE(isShown(hud));
  hideHud(*screen);
  EXPECT_FALSE(isShown(hud)) << "removed at once";

  const auto spinner = showProcessingHud(*screen);
  EXPECT_EQ(spinner->mode(), Mode::spinner);
  EXPECT_FALSE(spinner->label()->text());
  run(60);
  EXPECT_TRUE(isShown(spinner));
  // The screen's own method removes the overlay as promptly as hideHud does: no run loop time
  // passes before the count.
  screen->hideToast();
  EXPECT_EQ(overlayCount(), 0);
}

TEST_F(OverlayTest, LoadingOverlaysFillInMissingText) {
  struct Case {
    std::optional<std::string> text;
    bool inDetails;
    std::string shown;
  };
  // Absent text is replaced by the default and given text is shown as it is, in the main label or
  // the details label depending on the helper.
  for (const auto& c : {Case{std::nullopt, false, "Loading..."}, Case{"", false, ""},
                        Case{std::nullopt, true, "Loading..."}, Case{"同步中", true, "同步中"}}) {
    const auto overlay =
        c.inDetails ? showLoadingDetailText(*screen, c.text) : showLoadingWithText(*screen, c.text);
    EXPECT_EQ(overlay->mode(), Mode::spinner);
    EXPECT_EQ((c.inDetails ? overlay->detailsLabel() : overlay->label())->text(), c.shown);
  }
  // Unlike the loading helpers, this one shows text without a spinner and leaves the main label
  // unset.
  const auto detail = showDetailHud(*screen, "详情");
  EXPECT_EQ(detail->mode(), Mode::text);
  EXPECT_EQ(detail->detailsLabel()->text(), "详情");
  EXPECT_FALSE(detail->label()->text());
}

TEST_F(OverlayTest, IconsAreTemplatesAndAMissingIconLeavesAnEmptyImageView) {
  const auto success = showSuccessMessage(*screen, "已保存", false);
  EXPECT_EQ(success->mode(), Mode::customView);
  EXPECT_FALSE(success->isSquare());
  EXPECT_EQ(success->label()->text(), "已保存");
  const auto icon = std::dynamic_pointer_cast<platform::UIImageView>(success->customView());
  ASSERT_TRUE(icon && icon->image());
  // Template rendering draws the icon in the tint colour and ignores the image's own colours.
  EXPECT_EQ(icon->image()->renderingMode(), platform::UIImageRenderingMode::alwaysTemplate);

  const auto failed = showFailedMessage(*screen, "网络错误");
  // Failure text goes into the details label, whereas the success text above is in the main label.
  EXPECT_EQ(failed->detailsLabel()->text(), "网络错误");
  const auto empty = std::dynamic_pointer_cast<platform::UIImageView>(failed->customView());
  // A missing icon leaves the image view in place with a null image, so code that reads the image
  // has to allow for null.
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->image());
}

TEST_F(OverlayTest, QuickTipSitsAtTheBottomEdgeInsideTheMargin) {
  const auto tip = showQuickTipMessage(*screen, "已复制");
  const double screenHeight = platform::UIScreen::mainScreen().bounds().size.height;
  EXPECT_EQ(tip->offset().x, 0);
  // On a screen 800 high this is 400 + 60 = 460, further than the distance from the centre to the
  // edge. The box is therefore held back, and its lower side ends exactly one margin above the
  // view's bottom.
  EXPECT_EQ(tip->offset().y, screenHeight * 0.5 + 60);
  EXPECT_EQ(tip->detailsLabel()->text(), "已复制");
  EXPECT_EQ(tip->mode(), Mode::text);

  const auto box = tip->boxFrame();
  EXPECT_DOUBLE_EQ(box.maxY(), screen->view()->bounds().maxY() - tip->margin());
  EXPECT_DOUBLE_EQ(box.midX(), screen->view()->bounds().midX());
}

}  // namespace
}  // namespace dajo
