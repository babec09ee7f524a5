/*
 * Keeps the state of a web view's loads while its caller reports how they go. navigate asks the
 * delegate and makes the allowed load current_; reportProgress, finishLoading and failLoading then
 * act on it and do nothing when there is none. Changes of progress and title reach the registered
 * observers through notify.
 */
#include "platform/web/WKWebView.h"

#include <algorithm>
#include <utility>

namespace platform {

WKWebView::WKWebView(const CGRect& frame, WKWebViewConfiguration configuration)
    : UIView(frame),
      configuration_(configuration),
      scrollView_(std::make_shared<UIScrollView>(CGRect{{}, frame.size})) {
  // The scroll view starts at the size of the web view and follows its later resizing.
  scrollView_->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                                   UIViewAutoresizing::flexibleHeight);
  addSubview(scrollView_);
}

std::shared_ptr<WKNavigation> WKWebView::load(const NSURLRequest& request) {
  return navigate(request, WKNavigationType::other);
}

bool WKWebView::followLink(const NSURLRequest& request) {
  return navigate(request, WKNavigationType::linkActivated) != nullptr;
}

std::shared_ptr<WKNavigation> WKWebView::navigate(const NSURLRequest& request,
                                                  WKNavigationType type) {
  // A delegate that never decides leaves the navigation cancelled.
  auto policy = WKNavigationActionPolicy::cancel;
  if (const auto delegate = navigationDelegate_.lock()) {
    bool decided = false;
    delegate->webViewDecidePolicyForDecisionHandler(*this, WKNavigationAction{request, type},
                                                    [&](WKNavigationActionPolicy decision) {
                                                      // Only the first decision counts: cancel followed by
                                                      // allow stays cancelled. The lambda refers to locals
                                                      // of this call, so it must not be kept after the
                                                      // delegate returns.
                                                      if (!std::exchange(decided, true))
                                                        policy = decision;
                                                    });
  } else {
    policy = WKNavigationActionPolicy::allow;
  }
  if (policy == WKNavigationActionPolicy::cancel)
    return nullptr;

  auto navigation = std::make_shared<WKNavigation>(request);
  current_ = navigation;
  // Locked anew, since the delegate may have been replaced while deciding.
  if (const auto delegate = navigationDelegate_.lock())
    delegate->webViewDidStartProvisionalNavigation(*this, *navigation);
  setEstimatedProgress(kInitialProgress);
  return navigation;
}

void WKWebView::reportProgress(double progress) {
  // Out-of-range reports are clamped: 1.4 becomes 1 and -0.2 becomes 0.
  if (current_)
    setEstimatedProgress(std::clamp(progress, 0.0, 1.0));
}

void WKWebView::finishLoading(std::optional<std::string> title) {
  if (!current_)
    return;
  // current_ is emptied before anyone is told, so a repeated finish does nothing and a load
  // started from a callback is not wiped out. The local keeps the finished one alive for the
  // delegate.
  const auto navigation = std::exchange(current_, nullptr);
  // A load without a URL leaves the address and history as they were, but still replaces the
  // title.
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
  // A failed load also ends at progress 1, but the address, history and title stay those of the
  // last finished load.
  const auto navigation = std::exchange(current_, nullptr);
  setEstimatedProgress(1);
  if (const auto delegate = navigationDelegate_.lock())
    delegate->webViewDidFailWithError(*this, *navigation, error);
}

void WKWebView::addObserver(NSKeyValueObserver* observer, std::string keyPath,
                            NSKeyValueObservingOptions options, const void* context) {
  // The observer is held as a bare pointer, so it must be removed before it is destroyed. Adding
  // it twice gets it told twice.
  if (observer)
    observations_.push_back({observer, std::move(keyPath), options, context});
}

void WKWebView::removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath) {
  // Like the platform, one call removes one registration.
  const auto it = std::find_if(observations_.begin(), observations_.end(), [&](const auto& o) {
    // The context is not compared: of two registrations that differ only in context, the one added
    // first goes.
    return o.observer == observer && o.keyPath == keyPath;
  });
  if (it != observations_.end())
    observations_.erase(it);
}

void WKWebView::setEstimatedProgress(double progress) {
  // Setting the same value tells nobody: finishing after a report of 1 sends no second notice.
  if (progress == estimatedProgress_)
    return;
  // The new value is stored before observers are told, so reading the property from a callback
  // gives the new one.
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
    // A registration removed since the copy was made is skipped, as its observer may no longer
    // exist.
    const bool stillObserving =
        std::any_of(observations_.begin(), observations_.end(), [&](const auto& current) {
          return current.observer == o.observer && current.keyPath == o.keyPath &&
                 current.context == o.context;
        });
    if (!stillObserving)
      continue;
    // An empty field can mean that the option was not asked for or that there was no value, such
    // as a missing title.
    NSKeyValueChange change;
    if (contains(o.options, NSKeyValueObservingOptions::newValue))
      change.newValue = newValue;
    if (contains(o.options, NSKeyValueObservingOptions::oldValue))
      change.oldValue = oldValue;
    o.observer->observeValue(keyPath, this, change, o.context);
  }
}

}  // namespace platform
