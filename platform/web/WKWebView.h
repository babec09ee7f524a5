#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls/UIScrollView.h"
#include "platform/web/Export.h"
#include "platform/web/NSKeyValueObserving.h"
#include "platform/web/NSURL.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKWebViewConfiguration.h"

namespace platform {

class WebEngine;

// A web page in a view. Headless, what a page does (progress, end of loading with its title,
// failure, a tapped link) is injected by tests and tools; in a window a host shows with a web
// engine, the engine loads and shows the pages and reports the same events. Every navigation,
// loads asked for by the app and links alike, is first put to the navigation delegate.
//
// Observable keys: "estimatedProgress" (a number), "title" (a text). Observers are not owned
// and must be removed before they are destroyed.
class PLATFORM_WEB_EXPORT WKWebView : public UIView {
 public:
  // Progress reported as soon as a load starts.
  static constexpr double kInitialProgress = 0.1;

  explicit WKWebView(const CGRect& frame = {}, WKWebViewConfiguration configuration = {});
  ~WKWebView() override;

  const WKWebViewConfiguration& configuration() const { return configuration_; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  std::shared_ptr<WKNavigationDelegate> navigationDelegate() const {
    return navigationDelegate_.lock();
  }
  void setNavigationDelegate(std::weak_ptr<WKNavigationDelegate> delegate) {
    navigationDelegate_ = std::move(delegate);
  }
  std::shared_ptr<WKUIDelegate> UIDelegate() const { return uiDelegate_.lock(); }
  void setUIDelegate(std::weak_ptr<WKUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

  // Starts loading `request` unless the delegate cancels it; then gives the navigation.
  std::shared_ptr<WKNavigation> load(const NSURLRequest& request);
  // Of the last page that finished loading.
  const std::optional<std::string>& title() const { return title_; }
  const std::optional<NSURL>& URL() const { return url_; }
  double estimatedProgress() const { return estimatedProgress_; }
  bool isLoading() const { return current_ != nullptr; }
  bool canGoBack() const;
  // Back to the page before in the history; nothing without one.
  void goBack();
  // Whether an engine shows the pages (the view is or was in a hosted window).
  bool isBackedByEngine() const { return engine_ != nullptr; }

  void addObserver(NSKeyValueObserver* observer, std::string keyPath,
                   NSKeyValueObservingOptions options, const void* context);
  void removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath);

  // The page's title changed, during a load or after it (absent: it has none).
  void reportTitle(std::optional<std::string> title);
  // Page events. Each applies to the load under way and does nothing without one.
  void reportProgress(double progress);
  // The page has loaded; `title` is the page's title, absent when it has none.
  void finishLoading(std::optional<std::string> title);
  void failLoading(const NSError& error);
  // The user tapped a link to `request`. Returns whether the web view follows it.
  bool followLink(const NSURLRequest& request);
  // The engine is about to navigate to `request` (a link, a redirect, history): puts it to the
  // delegate and, when allowed, takes it as the load under way. Returns whether it goes on.
  bool decidePolicy(const NSURLRequest& request, WKNavigationType type);

  void didMoveToWindow() override;

 private:
  struct Observation {
    NSKeyValueObserver* observer;
    std::string keyPath;
    NSKeyValueObservingOptions options;
    const void* context;
  };

  std::shared_ptr<WKNavigation> navigate(const NSURLRequest& request, WKNavigationType type);
  void setEstimatedProgress(double progress);
  void setPageTitle(std::optional<std::string> title);
  void notify(const std::string& keyPath, const std::optional<NSKeyValue>& oldValue,
              const std::optional<NSKeyValue>& newValue);

  WKWebViewConfiguration configuration_;
  std::shared_ptr<UIScrollView> scrollView_;
  std::weak_ptr<WKNavigationDelegate> navigationDelegate_;
  std::weak_ptr<WKUIDelegate> uiDelegate_;
  std::shared_ptr<WKNavigation> current_;
  std::optional<std::string> title_;
  std::optional<NSURL> url_;
  std::vector<NSURL> history_;
  double estimatedProgress_ = 0;
  std::vector<Observation> observations_;
  std::unique_ptr<WebEngine> engine_;
};

}  // namespace platform
