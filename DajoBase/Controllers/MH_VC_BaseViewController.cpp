/*
 * Gives screens a common look, navigation-bar rule and way back. viewDidLoad sets the appearance
 * once and stores the description that the lifetime log lines use later, while viewWillAppear
 * applies the bar rule on every appearance. The bar-button factories share two private builders,
 * one for titles and one for images, and the left-hand ones fall back to backAction. Subclasses
 * that override the view callbacks need to call these versions to keep that behaviour.
 */
#include "DajoBase/Controllers/MH_VC_BaseViewController.h"

#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "DajoBase/DajoLog.h"
#include "DajoKit/UIViewController+SafeArea.h"
#include "platform/foundation/Description.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/core/UIDevice.h"
#include "platform/ui/screens/UINavigationController.h"

namespace dajo {

using platform::UIBarButtonItem;
using platform::UIBarButtonItemStyle;

namespace {

constexpr const char* kSourceFile = "DajoBase/Controllers/MH_VC_BaseViewController";

// Lifetime lines go through logError, so they are logged as errors although they report normal
// events.
void logLifetime(const std::string& what, const char* function, std::uint_least32_t line) {
  logError([&]() -> LogMessage { return what; }, function, kSourceFile, line, {});
}

}  // namespace

MH_VC_BaseViewController::MH_VC_BaseViewController(std::optional<std::string> nibName,
                                                   const std::optional<std::string>& bundle)
    : UIViewController(std::move(nibName), bundle) {
  setHidesBottomBarWhenPushed(true);
}

MH_VC_BaseViewController::MH_VC_BaseViewController(const platform::NSCoder& coder)
    : UIViewController(coder) {}

// Takes the screen out of the notification center before its storage goes. The log line uses the
// stored description; if neither viewDidLoad nor predeinit ran, it is made here, when the derived
// parts are already destroyed.
MH_VC_BaseViewController::~MH_VC_BaseViewController() {
  platform::NSNotificationCenter::defaultCenter().removeObserver(this);
  logLifetime("\ndeinit " + objectDescription() + "\n", "deinit", 27);
}

const std::string& MH_VC_BaseViewController::objectDescription() {
  // An empty string means not made yet; after the first call the text stays the same, even if the
  // screen changes.
  if (description_.empty())
    description_ = platform::describeObject(*this);
  return description_;
}

void MH_VC_BaseViewController::predeinit() {
  logLifetime("\npre deinit " + objectDescription() + "\n", "predeinit()", 30);
}

void MH_VC_BaseViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  // Called for its side effect: it stores the description while the object is still complete.
  objectDescription();
  view()->setBackgroundColor(platform::UIColor::whiteColor());
  // With no extended edges, content starts below the bars instead of running under them.
  setEdgesForExtendedLayout(platform::UIRectEdge::none);
  setExtendedLayoutIncludesOpaqueBars(true);
  // The interface-style override exists only from system version 13.0, so older systems skip it.
  if (platform::UIDevice::currentDevice().isSystemVersionAtLeast({13, 0}))
    setOverrideUserInterfaceStyle(platform::UIUserInterfaceStyle::light);
}

void MH_VC_BaseViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  setNeedsStatusBarAppearanceUpdate();
  // Read once, so the early return and the hidden flag below rest on the same answer even if an
  // override computes it.
  const auto status = navbarStatus();
  const auto navigation = navigationController();
  if (!navigation || status == NavbarStatusType::Custom)
    return;
  // Show passes false and Hide passes true. The bar change is animated even when the screen
  // appears without animation.
  navigation->setNavigationBarHidden(status == NavbarStatusType::Hide, true);
}

void MH_VC_BaseViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
}

void MH_VC_BaseViewController::didReceiveMemoryWarning() {
  UIViewController::didReceiveMemoryWarning();
}

// A stack of three pops one screen. A presented screen alone on its stack is dismissed by its
// presenter. With neither a navigation controller nor a presenter, nothing happens.
void MH_VC_BaseViewController::backAction() {
  const auto navigation = navigationController();
  const auto presenting = presentingViewController();
  // Pop when there is a screen to go back to, or when nothing presented this one.
  if (navigation && (navigation->viewControllers().size() > 1 || !presenting)) {
    navigation->popViewController(true);
  } else if (presenting) {
    presenting->dismiss(true);
  }
}

void MH_VC_BaseViewController::hideToast() {
  hideHud(*this);
}

// With a safe area of 47 and a bar of 44 the result is 91; without a navigation controller it is
// 47.
platform::CGFloat MH_VC_BaseViewController::getCustomNavHeight() {
  const auto navigation = navigationController();
  return dajokit::topSafeHeight(*this) +
         (navigation ? navigation->navigationBar()->frame().size.height : 0);
}

// The fallback calls backAction virtually, so a subclass override runs when the button is tapped.
// Right-hand buttons skip this step and keep an empty selector empty.
MH_VC_BaseViewController::Selector MH_VC_BaseViewController::orBackAction(Selector selector) {
  if (selector)
    return selector;
  return [this] { backAction(); };
}

std::shared_ptr<UIBarButtonItem> MH_VC_BaseViewController::titleItem(const std::string& title,
                                                                     Selector action) {
  auto item = std::make_shared<UIBarButtonItem>(title, UIBarButtonItemStyle::plain, lifetime(),
                                                std::move(action));
  platform::NSTextAttributes attributes;
  // The font is set for the normal state only.
  attributes.font = platform::UIFont::systemFontOfSize(16);
  item->setTitleTextAttributes(attributes, platform::UIControlState::normal);
  return item;
}

std::shared_ptr<UIBarButtonItem> MH_VC_BaseViewController::imageItem(
    std::shared_ptr<platform::UIImage> image, Selector action) {
  return std::make_shared<UIBarButtonItem>(std::move(image), UIBarButtonItemStyle::plain,
                                           lifetime(), std::move(action));
}

std::shared_ptr<UIBarButtonItem> MH_VC_BaseViewController::rightBarItem(const std::string& title,
                                                                        Selector selector) {
  auto item = titleItem(title, std::move(selector));
  navigationItem().setRightBarButtonItems({item});
  return item;
}

std::shared_ptr<UIBarButtonItem> MH_VC_BaseViewController::rightBarItem(
    std::shared_ptr<platform::UIImage> image, Selector selector) {
  auto item = imageItem(std::move(image), std::move(selector));
  navigationItem().setRightBarButtonItems({item});
  return item;
}

std::shared_ptr<UIBarButtonItem> MH_VC_BaseViewController::leftBarItem(const std::string& title,
                                                                       Selector selector) {
  auto item = titleItem(title, orBackAction(std::move(selector)));
  navigationItem().setLeftBarButtonItems({item});
  return item;
}

std::shared_ptr<UIBarButtonItem> MH_VC_BaseViewController::leftBarItem(
    std::shared_ptr<platform::UIImage> image, Selector selector) {
  auto item = imageItem(std::move(image), orBackAction(std::move(selector)));
  navigationItem().setLeftBarButtonItems({item});
  return item;
}

}  // namespace dajo
