/*
 * Builds the gallery's pictures of the app's base screen: overlays, bar buttons, navigation and
 * the web page. A Stage puts a screen into a navigation stack inside a window of its own, the
 * scene then brings the screen into the wanted state, and the whole window is painted. Transitions
 * are caught or finished by running the main run loop for a chosen time, so the order of pushing,
 * running the loop and painting decides what a picture shows. The first picture that cannot be
 * written ends the run.
 */
#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/Controllers/MH_VC_WebController.h"
#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIWindow.h"
#include "platform/ui/screens/UIAlertController.h"
#include "platform/ui/screens/UIWindow+RootViewController.h"
#include "tools/gallery/Scenes.h"

namespace gallery {

namespace {

using dajo::MH_VC_BaseViewController;
using platform::CGRect;
using platform::UIColor;

constexpr CGRect kScreen{0, 0, 375, 667};
// Shared by all scenes here, which are taken in a row, so the index puts them under one heading.
constexpr const char* kSection = "Base screen, navigation and web page";

// A screen of the app: a title and a few lines of text below the navigation bar.
class DeviceScreen : public MH_VC_BaseViewController {
 public:
  DeviceScreen(std::string title, std::vector<std::string> lines)
      : MH_VC_BaseViewController(std::nullopt, std::nullopt), lines_(std::move(lines)) {
    setTitle(std::move(title));
  }

  void viewDidLoad() override {
    MH_VC_BaseViewController::viewDidLoad();
    // The first label starts at 16 and each next one 32 points lower, a height of 22 plus a gap of
    // 10: four lines start at 16, 48, 80 and 112. The width of 343 is 375 less a margin of 16 on
    // both sides.
    platform::CGFloat y = 16;
    for (const auto& line : lines_) {
      auto label = std::make_shared<platform::UILabel>(CGRect(16, y, 343, 22));
      label->setText(line);
      label->setFont(platform::UIFont::systemFontOfSize(16));
      label->setTextColor(UIColor::colorWithWhite(0.2, 1));
      view()->addSubview(label);
      y += 32;
    }
  }

 private:
  // Kept from construction until viewDidLoad turns them into labels.
  std::vector<std::string> lines_;
};

std::shared_ptr<DeviceScreen> deviceScreen() {
  return std::make_shared<DeviceScreen>(
      "BX726-A", std::vector<std::string>{"信号强度 -48 dBm", "波特率 921600", "数据位 8, 停止位 1",
                                          "Flow control on, DTR on, RTS on"});
}

// A window showing a navigation stack, as the app puts it on screen.
struct Stage {
  std::shared_ptr<platform::UIWindow> window = std::make_shared<platform::UIWindow>(kScreen);
  std::shared_ptr<dajo::DAJO_BaseNavController> nav;

  explicit Stage(std::shared_ptr<platform::UIViewController> root)
      : nav(std::make_shared<dajo::DAJO_BaseNavController>(std::move(root))) {
    // The stack becomes the window's root before it is told that it appears. The two appearance
    // calls are made by hand, in their usual order and without animation.
    platform::setRootViewController(*window, nav);
    nav->viewWillAppear(false);
    nav->viewDidAppear(false);
  }
  // Runs the main loop for one second of the current clock, which lets work queued by a push
  // finish before touches are sent.
  void settle() const { platform::RunLoop::main().runFor(platform::seconds(1)); }
};

bool overlayScenes(Gallery& gallery) {
  struct Shot {
    const char* name;
    const char* caption;
    std::function<void(MH_VC_BaseViewController&)> show;
  };
  const Shot shots[] = {
      {"overlay-progress", "showLoadingWithText: a spinner with its title",
       [](MH_VC_BaseViewController& s) { dajo::showLoadingWithText(s, "正在连接…"); }},
      {"overlay-success", "showSuccessMessage: the success icon as a template, title below",
       [](MH_VC_BaseViewController& s) { dajo::showSuccessMessage(s, "发送成功", false); }},
      {"overlay-failure", "showFailedMessage: the failure icon, the text in the details label",
       [](MH_VC_BaseViewController& s) { dajo::showFailedMessage(s, "连接超时"); }},
      {"overlay-quick-tip", "showQuickTipMessage: kept inside the bottom margin",
       [](MH_VC_BaseViewController& s) { dajo::showQuickTipMessage(s, "已复制到剪贴板"); }},
      {"overlay-alert", "showAlert: the OK action and 取消",
       [](MH_VC_BaseViewController& s) {
         // The action's handler stays empty, as nothing taps the button here.
         dajo::showAlert(s, "断开连接", "确定要断开与 BX726-A 的连接吗？", "确定", {});
       }},
  };
  // A new screen and stage for each shot keep one overlay out of the next picture. The stage comes
  // first, so that the screen is already in a window when the overlay is shown.
  for (const auto& shot : shots) {
    const auto screen = deviceScreen();
    Stage stage(screen);
    shot.show(*screen);
    if (!gallery.take(shot.name, kSection, shot.caption, *stage.window))
      return false;
  }
  return true;
}

bool barButtonScenes(Gallery& gallery) {
  struct Shot {
    const char* name;
    const char* caption;
    std::function<void(MH_VC_BaseViewController&)> buttons;
  };
  const Shot shots[] = {
      {"bar-text-buttons", "Text buttons on both sides, in the 16-point system font",
       [](MH_VC_BaseViewController& s) {
         s.leftBarItem("返回", {});
         s.rightBarItem("保存", {});
       }},
      {"bar-image-buttons", "Image buttons: back on the left, more on the right",
       [](MH_VC_BaseViewController& s) {
         s.leftBarItem(platform::UIImage::imageNamed("default_navgation_back"), {});
         s.rightBarItem(platform::UIImage::imageNamed("default_navgation_more.png"), {});
       }},
      {"bar-replaced-button", "A second left button replaces the first: only 关闭 remains",
       [](MH_VC_BaseViewController& s) {
         // Two calls for the same side on purpose: the picture shows what the second one does to
         // the first.
         s.leftBarItem(platform::UIImage::imageNamed("default_navgation_back"), {});
         s.leftBarItem("关闭", {});
       }},
  };
  for (const auto& shot : shots) {
    const auto screen = deviceScreen();
    Stage stage(screen);
    // The buttons are set after the screen is on the stage, so the picture also shows that the bar
    // takes them up at that point.
    shot.buttons(*screen);
    if (!gallery.take(shot.name, kSection, shot.caption, *stage.window))
      return false;
  }
  return true;
}

bool navigationScenes(Gallery& gallery) {
  {
    // The block ends this stage, with its push still unfinished, before the next scene builds its
    // own.
    Stage stage(deviceScreen());
    auto next = std::make_shared<DeviceScreen>(
        "串口设置", std::vector<std::string>{"Baud rate 115200", "Parity none"});
    stage.nav->pushViewController(next, true);
    // Stops the loop after a third of the transition, so the picture falls between its start and
    // its end.
    platform::RunLoop::main().runFor(
        platform::seconds(platform::UINavigationController::kTransitionDuration / 3));
    // The push has not finished: the back swipe cannot begin yet.
    if (!gallery.take("nav-mid-push", kSection,
                      "Mid-push: the pushed screen slides in over the one below, which moves "
                      "left and dims; the back swipe is refused until it ends",
                      *stage.window))
      return false;
  }
  Stage stage(deviceScreen());
  // Pushed without animation, because a back swipe is refused while a push is under way.
  stage.nav->pushViewController(
      std::make_shared<DeviceScreen>("串口设置",
                                     std::vector<std::string>{"Baud rate 115200", "Parity none"}),
      false);
  stage.settle();
  // A finger from the left edge, 150 points in: the top screen follows it.
  stage.window->touchBegan({5, 300});
  // The finger goes from x = 5 by way of 60 to 155, so 150 of the 375 points or 40 percent of the
  // width. y stays at 300, which makes the movement purely horizontal.
  stage.window->touchMoved({60, 300});
  stage.window->touchMoved({155, 300});
  // The result is kept rather than returned at once, so that the touch is ended below whether or
  // not the picture was written.
  const bool taken = gallery.take("nav-back-swipe", kSection,
                                  "The back swipe under way: the top screen, its edge shadowed, "
                                  "follows the finger over the screen below, offset and dimmed",
                                  *stage.window);
  stage.window->touchEnded({155, 300});
  return taken;
}

// Takes two pictures of one web screen, first loading and then loaded, so the order of the calls
// matters.
bool webScenes(Gallery& gallery) {
  auto web = std::make_shared<dajo::MH_VC_WebController>(std::nullopt, std::nullopt);
  web->setUrl("https://example.com/manual");
  Stage stage(deviceScreen());
  stage.nav->pushViewController(web, false);
  // Progress, and later the end of loading and the title, are reported to the web view by hand,
  // which fixes the moment each picture shows.
  web->webView()->reportProgress(0.45);
  if (!gallery.take("web-loading", kSection,
                    "The web page screen loading: the bar along the navigation bar part way, "
                    "the spinner over the page",
                    *stage.window))
    return false;
  web->webView()->finishLoading("用户手册");
  // Called directly in place of a tap on the more button.
  web->moreAction();
  return gallery.take("web-action-sheet", kSection,
                      "Loaded, with the page title; the more button's action sheet", *stage.window);
}

}  // namespace

// The && chain skips the remaining groups once one has failed.
bool screenScenes(Gallery& gallery) {
  return overlayScenes(gallery) && barButtonScenes(gallery) && navigationScenes(gallery) &&
         webScenes(gallery);
}

}  // namespace gallery
