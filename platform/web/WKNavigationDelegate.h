#pragma once

#include <functional>

#include "platform/foundation/NSError.h"
#include "platform/web/Export.h"
#include "platform/web/WKNavigation.h"

namespace platform {

class WKWebView;

// Decides on a web view's navigations and is told how its loads go.
class PLATFORM_WEB_EXPORT WKNavigationDelegate {
 public:
  using DecisionHandler = std::function<void(WKNavigationActionPolicy)>;

  virtual ~WKNavigationDelegate() = default;

  // Must call `decisionHandler` once before returning; every navigation is allowed by default.
  virtual void webViewDecidePolicyForDecisionHandler(WKWebView&, const WKNavigationAction&,
                                                     const DecisionHandler& decisionHandler) {
    decisionHandler(WKNavigationActionPolicy::allow);
  }
  virtual void webViewDidStartProvisionalNavigation(WKWebView&, const WKNavigation&) {}
  virtual void webViewDidFinish(WKWebView&, const WKNavigation&) {}
  virtual void webViewDidFailWithError(WKWebView&, const WKNavigation&, const NSError&) {}
};

// Shows the dialogs a page asks for.
class PLATFORM_WEB_EXPORT WKUIDelegate {
 public:
  virtual ~WKUIDelegate() = default;

  // The page closed its window.
  virtual void webViewDidClose(WKWebView&) {}
};

}  // namespace platform
