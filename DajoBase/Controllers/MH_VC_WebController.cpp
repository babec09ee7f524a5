/*
 * Shows one page in a web view and reports its loading in two places: a spinner over the screen
 * and a thin bar inside the navigation bar. viewDidLoad builds the views and starts observing
 * progress before it starts the load, so early progress is seen. Navigation callbacks then decide
 * which links stay in the page, and hide the spinner at the end. The web view and progress bar are
 * made on first use, and the destructor undoes the links to them. The address must be set before
 * the view loads, since the load is started once, from viewDidLoad.
 */
#include "DajoBase/Controllers/MH_VC_WebController.h"

#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "platform/ui/controls/UILayoutContainerView.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/screens/UIAlertController.h"
#include "platform/ui/screens/UINavigationController.h"
#include "platform/web/NSURLRequest.h"
#include "platform/web/URLOpener.h"

namespace dajo {

using platform::NSLayoutAttribute;
using platform::WKNavigationActionPolicy;

namespace {

// The same key is used to add, match and remove the observation, so the three must stay in step.
constexpr const char* kProgressKey = "estimatedProgress";
constexpr double kRequestTimeout = 60;
constexpr platform::CGFloat kLoadingBarHeight = 2;
constexpr platform::UIColor kLoadingBarColor{0.6576177, 0.7789519, 0.2271373, 1.0};

}  // namespace

MH_VC_WebController::MH_VC_WebController(std::optional<std::string> nibName,
                                         const std::optional<std::string>& bundle)
    : MH_VC_BaseViewController(std::move(nibName), bundle) {}

MH_VC_WebController::MH_VC_WebController(const platform::NSCoder& coder)
    : MH_VC_BaseViewController(coder) {}

// The loading bar sits in the navigation bar, which can outlive this screen, so it is taken out
// here. The members are used directly because the accessors would create a missing view just to
// tear it down.
MH_VC_WebController::~MH_VC_WebController() {
  if (progressView_)
    progressView_->removeFromSuperview();
  if (webView_) {
    webView_->setUIDelegate({});
    webView_->setNavigationDelegate({});
    // Removing an observer that was never added is an error in key-value observing, so this
    // depends on the flag set in initView.
    if (observingProgress_)
      webView_->removeObserver(this, kProgressKey);
  }
}

const std::shared_ptr<platform::WKWebView>& MH_VC_WebController::webView() {
  if (!webView_) {
    // The empty frame is enough here, as initView sizes the view.
    webView_ = std::make_shared<platform::WKWebView>(platform::CGRect{},
                                                     platform::WKWebViewConfiguration{});
    // Without shared ownership there is nothing to make a weak delegate from, and the web view is
    // left without one.
    if (const auto self = weak_from_this().lock())
      webView_->setNavigationDelegate(std::shared_ptr<platform::WKNavigationDelegate>(self, this));
    webView_->scrollView()->setShowsVerticalScrollIndicator(false);
  }
  return webView_;
}

const std::shared_ptr<platform::UIProgressView>& MH_VC_WebController::progressView() {
  if (!progressView_) {
    progressView_ = std::make_shared<platform::UIProgressView>();
    // The width follows the navigation bar, and the flexible top margin keeps the bar at the
    // bottom edge when the height changes.
    progressView_->setAutoresizingMask(platform::UIViewAutoresizing::flexibleWidth |
                                       platform::UIViewAutoresizing::flexibleTopMargin);
    progressView_->setTintColor(kLoadingBarColor);
  }
  return progressView_;
}

void MH_VC_WebController::loadView() {
  // A root view that holds constraints, so the web view follows the screen's size.
  setView(
      std::make_shared<platform::UILayoutContainerView>(platform::UIScreen::mainScreen().bounds()));
}

void MH_VC_WebController::viewDidLoad() {
  MH_VC_BaseViewController::viewDidLoad();
  initView();
  drawWebView();
}

// Attaches the page to the root view, starts observing progress and then fills the navigation bar.
// It runs once per view load; a second run would register the observer again.
void MH_VC_WebController::initView() {
  const auto root = view();
  const auto& page = webView();
  root->addSubview(page);
  if (const auto container = std::dynamic_pointer_cast<platform::UILayoutContainerView>(root)) {
    // Each edge of the page is set equal to the same edge of the root, so the page fills it at any
    // size.
    for (const auto edge : {NSLayoutAttribute::top, NSLayoutAttribute::leading,
                            NSLayoutAttribute::trailing, NSLayoutAttribute::bottom})
      container->addConstraint({.firstItem = page.get(),
                                .firstAttribute = edge,
                                .relation = platform::NSLayoutRelation::equal,
                                .secondItem = root.get(),
                                .secondAttribute = edge,
                                .multiplier = 1,
                                .constant = 0});
    container->layoutIfNeeded();
  } else {
    // A root view set by the app holds no constraints: the page follows it by resizing.
    page->setFrame(root->bounds());
    page->setAutoresizingMask(platform::UIViewAutoresizing::flexibleWidth |
                              platform::UIViewAutoresizing::flexibleHeight);
  }

  // The address of myContext_ is the tag, not its value, so changing the value through
  // setMyContext does not disturb the observation.
  page->addObserver(this, kProgressKey, platform::NSKeyValueObservingOptions::newValue,
                    &myContext_);
  observingProgress_ = true;

  // This image button lasts until the screen has appeared, when viewDidAppear puts a text button
  // in its place.
  if (needClose())
    leftBarItem(platform::UIImage::imageNamed("default_navgation_back"), [this] { backAction(); });
  rightBarItem(platform::UIImage::imageNamed("default_navgation_more.png"),
               [this] { moreAction(); });
  placeLoadingBar();
}

void MH_VC_WebController::placeLoadingBar() {
  const auto navigation = navigationController();
  if (!navigation)
    return;
  const auto& bar = navigation->navigationBar();
  const auto& loadingBar = progressView();
  bar->addSubview(loadingBar);
  const auto barSize = bar->bounds().size;
  // Coordinates are those of the navigation bar: for one 390 wide and 44 high the frame is 0, 42,
  // 390, 2.
  loadingBar->setFrame({0, barSize.height - kLoadingBarHeight, barSize.width, kLoadingBarHeight});
}

void MH_VC_WebController::drawWebView() {
  const auto address = platform::NSURL::URLWithString(url());
  // Returns before the spinner is shown, since without a load no callback would come to hide it.
  if (!address)
    return;
  showProcessingHud(*this);
  webView()->load({.URL = address,
                   .cachePolicy = platform::NSURLRequestCachePolicy::useProtocolCachePolicy,
                   .timeoutInterval = kRequestTimeout});
}

void MH_VC_WebController::viewDidAppear(bool animated) {
  MH_VC_BaseViewController::viewDidAppear(animated);
  // Runs on every appearance; the factory replaces the left-hand items, so buttons do not pile up.
  leftBarItem("关闭", [this] { backAction(); });
}

void MH_VC_WebController::didReceiveMemoryWarning() {
  MH_VC_BaseViewController::didReceiveMemoryWarning();
}

void MH_VC_WebController::backAction() {
  // Always leaves the screen; the page's own history is not used.
  MH_VC_BaseViewController::backAction();
}

// Changes tagged with another context go to the base handler. For its own tag it accepts only the
// progress key with a new value of type double, and ignores the rest.
void MH_VC_WebController::observeValue(const std::optional<std::string>& keyPath,
                                       const void* object,
                                       const std::optional<platform::NSKeyValueChange>& change,
                                       const void* context) {
  if (!change)
    return;
  if (context != &myContext_) {
    NSKeyValueObserver::observeValue(keyPath, object, change, context);
    return;
  }
  if (keyPath != kProgressKey || !change->newValue)
    return;
  const auto* progress = std::get_if<double>(&*change->newValue);
  if (!progress)
    return;
  const auto& loadingBar = progressView();
  loadingBar->setProgress(static_cast<float>(*progress), false);
  // Once gone the bar stays gone: it shows the first load only.
  if (*progress > 0.99)
    loadingBar->removeFromSuperview();
}

// Each path calls the decision handler exactly once, as WebKit requires. An ordinary http or https
// link loads in the page, while a mailto link is opened by the system and cancelled here. A
// request without an address or scheme is allowed.
void MH_VC_WebController::webViewDecidePolicyForDecisionHandler(
    platform::WKWebView&, const platform::WKNavigationAction& navigationAction,
    const DecisionHandler& decisionHandler) {
  const auto& address = navigationAction.request.URL;
  if (!address || !address->scheme()) {
    decisionHandler(WKNavigationActionPolicy::allow);
    return;
  }
  // Checked before the scheme, because App Store links are http links too and would otherwise load
  // in the page.
  const bool appStore = address->absoluteString().find(kAppStoreLinkMarker) != std::string::npos;
  if (!appStore && address->scheme()->starts_with("http")) {
    decisionHandler(WKNavigationActionPolicy::allow);
    return;
  }
  platform::URLOpener::open(*address);
  decisionHandler(WKNavigationActionPolicy::cancel);
}

// Nothing to do here: the spinner is already up, as drawWebView shows it before the load begins.
void MH_VC_WebController::webViewDidStartProvisionalNavigation(platform::WKWebView&,
                                                               const platform::WKNavigation&) {}

void MH_VC_WebController::webViewDidFinish(platform::WKWebView& page,
                                           const platform::WKNavigation&) {
  hideToast();
  // A page without a title leaves the screen's title as it was.
  if (const auto& title = page.title())
    setTitle(*title);
}

void MH_VC_WebController::webViewDidFailWithError(platform::WKWebView&,
                                                  const platform::WKNavigation&,
                                                  const platform::NSError&) {
  // The spinner goes as it does on success; the title is not touched.
  hideToast();
}

void MH_VC_WebController::moreAction() {
  using platform::UIAlertAction;
  using platform::UIAlertActionStyle;
  auto sheet = platform::UIAlertController::alertControllerWithTitle(
      "", "选择操作", platform::UIAlertControllerStyle::actionSheet);
  sheet->addAction(UIAlertAction::actionWithTitle("取消", UIAlertActionStyle::cancel));
  // The sheet keeps its action for later, so it holds the screen weakly and does not prolong its
  // life.
  std::weak_ptr<platform::UIViewController> weakSelf = weak_from_this();
  sheet->addAction(UIAlertAction::actionWithTitle(
      "系统浏览器中打开", UIAlertActionStyle::defaultStyle, [weakSelf](UIAlertAction&) {
        // The downcast is valid because the pointer was taken from this object; a destroyed screen
        // gives null, and the tap does nothing.
        const auto self = std::static_pointer_cast<MH_VC_WebController>(weakSelf.lock());
        if (!self)
          return;
        // The address is read at the tap and is the one set on the screen, not one reached by
        // following links in the page.
        if (const auto address = platform::NSURL::URLWithString(self->url()))
          platform::URLOpener::open(*address);
      }));
  present(sheet, true);
}

}  // namespace dajo
