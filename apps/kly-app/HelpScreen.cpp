/*
 * Shows one local page by allowing exactly its own address and passing other navigation on to the
 * base class, then reports the page's title once loading finishes.
 */
#include "apps/kly-app/HelpScreen.h"

#include "platform/web/NSURL.h"
#include "platform/web/WKNavigation.h"
#include "platform/web/WKWebView.h"

namespace klyapp {

HelpScreen::HelpScreen(const std::string& page, Loaded loaded)
    : MH_VC_WebController(std::nullopt, std::nullopt), loaded_(std::move(loaded)) {
  setTitle("Help");
  setUrl("file://" + page);
}

void HelpScreen::webViewDecidePolicyForDecisionHandler(
    platform::WKWebView& webView, const platform::WKNavigationAction& navigationAction,
    const DecisionHandler& decisionHandler) {
  const auto& url = navigationAction.request.URL;
  // The match is exact, so the page's address with a "#part" added goes to the base class.
  if (url && url->absoluteString() == this->url()) {
    decisionHandler(platform::WKNavigationActionPolicy::allow);
    return;
  }
  MH_VC_WebController::webViewDecidePolicyForDecisionHandler(webView, navigationAction,
                                                             decisionHandler);
}

void HelpScreen::webViewDidFinish(platform::WKWebView& webView,
                                  const platform::WKNavigation& navigation) {
  MH_VC_WebController::webViewDidFinish(webView, navigation);
  if (loaded_) {
    loaded_(webView.title().value_or(""));
  }
}

}  // namespace klyapp
