/*
 * Follows a web view's loads from the delegate's decision to the end, and passes the page work to
 * an engine made when the view first enters a window. Loads pass through navigate, which asks the
 * delegate and keeps the allowed navigation in current_. Reports then move the progress and title
 * until finishLoading or failLoading clears current_; reports with no current load change nothing,
 * except for a title. Progress and title changes reach observers through notify. Without an
 * engine, the view still keeps its own history and state.
 */
#include "platform/web/WKWebView.h"

#include <algorithm>
#include <utility>

#include "platform/web/internal/WebEngine.h"

namespace platform {

WKWebView::WKWebView(const CGRect& frame, WKWebViewConfiguration configuration)
    : UIView(frame),
      configuration_(configuration),
      scrollView_(std::make_shared<UIScrollView>(CGRect{{}, frame.size})) {
  scrollView_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                                   UIViewAutoresizing::flexibleHeight);
  addSubview(scrollView_);
}

namespace {

// Built on first call, so a factory can be installed even during static initialization.
WebEngineFactory& engineFactory() {
  static WebEngineFactory factory;
  return factory;
}

}  // namespace

// Affects views that have no engine yet; engines already made stay. With an empty factory, views
// go on without one.
void setWebEngineFactory(WebEngineFactory factory) {
  engineFactory() = std::move(factory);
}

WKWebView::~WKWebView() = default;

void WKWebView::didMoveToWindow() {
  // The engine stays once made: a screen pushed over this one takes the view out of the
  // window for a while, and its page must be there when it comes back.
  const auto shown = window();
  if (engine_ || !shown || !engineFactory())
    return;
  engine_ = engineFactory()(*this, *shown);
  // A load asked for before the view came on screen (a screen loads in viewDidLoad) or the
  // page it shows goes on in the engine; the delegate has allowed it already.
  if (engine_ && current_)
    engine_->load(current_->request());
  else if (engine_ && url_)
    engine_->load({.URL = url_});
}

// A cancelled request returns null and never reaches the engine. An allowed one is already
// current, and its start announced, before the engine begins.
std::shared_ptr<WKNavigation> WKWebView::load(const NSURLRequest& request) {
  auto navigation = navigate(request, WKNavigationType::other);
  if (navigation && engine_)
    engine_->load(request);
  return navigation;
}

bool WKWebView::canGoBack() const {
  // The last history entry is the page on show, so going back takes at least two.
  return engine_ ? engine_->canGoBack() : history_.size() > 1;
}

void WKWebView::goBack() {
  if (engine_) {
    engine_->goBack();
  } else if (history_.size() > 1) {
    // With pages A then B finished, this drops B and makes A the current address; no navigation is
    // started and the delegate is not asked.
    history_.pop_back();
    url_ = history_.back();
  }
}

// More than a question: an allowed request also becomes the current navigation and its start is
// announced.
bool WKWebView::decidePolicy(const NSURLRequest& request, WKNavigationType type) {
  return navigate(request, type) != nullptr;
}

void WKWebView::reportTitle(std::optional<std::string> title) {
  setPageTitle(std::move(title));
}

bool WKWebView::followLink(const NSURLRequest& request) {
  return decidePolicy(request, WKNavigationType::linkActivated);
}

std::shared_ptr<WKNavigation> WKWebView::navigate(const NSURLRequest& request,
                                                  WKNavigationType type) {
  // A delegate that never decides leaves the navigation cancelled.
  auto policy = WKNavigationActionPolicy::cancel;
  if (const auto delegate = navigationDelegate_.lock()) {
    bool decided = false;
    delegate->webViewDecidePolicyForDecisionHandler(*this, WKNavigationAction{request, type},
                                                    [&](WKNavigationActionPolicy decision) {
                                                      // Only the first decision counts. The handler refers
                                                      // to locals of this call, so it must not be kept and
                                                      // called later.
                                                      if (!std::exchange(decided, true))
                                                        policy = decision;
                                                    });
  } else {
    policy = WKNavigationActionPolicy::allow;
  }
  if (policy == WKNavigationActionPolicy::cancel)
    return nullptr;

  auto navigation = std::make_shared<WKNavigation>(request);
  // Replaces a load still under way, which then gets no finish or failure call of its own.
  current_ = navigation;
  if (const auto delegate = navigationDelegate_.lock())
    delegate->webViewDidStartProvisionalNavigation(*this, *navigation);
  setEstimatedProgress(kInitialProgress);
  return navigation;
}

void WKWebView::reportProgress(double progress) {
  if (current_)
    setEstimatedProgress(std::clamp(progress, 0.0, 1.0));
}

void WKWebView::finishLoading(std::optional<std::string> title) {
  if (!current_)
    return;
  // Cleared before anyone is told, so a delegate or observer can start a new load from its
  // callback without losing it here.
  const auto navigation = std::exchange(current_, nullptr);
  // A request without a URL still finishes, but leaves the address and history as they were.
  if (const auto& url = navigation->request().URL) {
    url_ = url;
    history_.push_back(*url);
  }
  setPageTitle(std::move(title));
  setEstimatedProgress(1);
  if (const auto delegate = navigationDelegate_.lock())
    delegate->webViewDidFinish(*this, *navigation);
}

void WKWebView::failLoading(const NSError& error) {
  if (!current_)
    return;
  const auto navigation = std::exchange(current_, nullptr);
  // A failed load also ends at full progress; the address, title and history keep their values.
  setEstimatedProgress(1);
  if (const auto delegate = navigationDelegate_.lock())
    delegate->webViewDidFailWithError(*this, *navigation, error);
}

void WKWebView::addObserver(NSKeyValueObserver* observer, std::string keyPath,
                            NSKeyValueObservingOptions options, const void* context) {
  if (observer)
    observations_.push_back({observer, std::move(keyPath), options, context});
}

// The context is not compared: of two registrations with the same observer and key path, the
// earlier goes first.
void WKWebView::removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath) {
  // Like the platform, one call removes one registration.
  const auto it = std::find_if(observations_.begin(), observations_.end(), [&](const auto& o) {
    return o.observer == observer && o.keyPath == keyPath;
  });
  if (it != observations_.end())
    observations_.erase(it);
}

void WKWebView::setEstimatedProgress(double progress) {
  // Equal values are not announced: after a reported 1.4, clamped to 1, finishing sends no second
  // progress change.
  if (progress == estimatedProgress_)
    return;
  const double old = std::exchange(estimatedProgress_, progress);
  notify("estimatedProgress", old, progress);
}

void WKWebView::setPageTitle(std::optional<std::string> title) {
  if (title == title_)
    return;
  auto old = std::exchange(title_, std::move(title));
  auto toValue = [](const std::optional<std::string>& text) -> std::optional<NSKeyValue> {
    if (!text)
      return std::nullopt;
    return *text;
  };
  notify("title", toValue(old), toValue(title_));
}

void WKWebView::notify(const std::string& keyPath, const std::optional<NSKeyValue>& oldValue,
                       const std::optional<NSKeyValue>& newValue) {
  // An observer may remove itself (or others) while it is told.
  const auto observations = observations_;
  for (const auto& o : observations) {
    if (o.keyPath != keyPath)
      continue;
    // The loop runs over a copy, so the live list is checked before each call. If A removes B
    // while being told, B is still in the copy but is skipped. An observer added meanwhile waits
    // for the next change.
    const bool stillObserving =
        std::any_of(observations_.begin(), observations_.end(), [&](const auto& current) {
          return current.observer == o.observer && current.keyPath == o.keyPath &&
                 current.context == o.context;
        });
    if (!stillObserving)
      continue;
    // A field stays empty when its option was not asked for, or when there was no value, as with a
    // missing title.
    NSKeyValueChange change;
    if (contains(o.options, NSKeyValueObservingOptions::newValue))
      change.newValue = newValue;
    if (contains(o.options, NSKeyValueObservingOptions::oldValue))
      change.oldValue = oldValue;
    o.observer->observeValue(keyPath, this, change, o.context);
  }
}

}  // namespace platform
