#pragma once

#include <functional>
#include <string>

#include "DajoBase/Controllers/MH_VC_WebController.h"

namespace klyapp {

// The help page shipped with the app, in the web page screen; its bar button offers to open
// the page in the system browser. The screen loads that one file in place, where the web page
// screen hands every scheme but http(s) to the system; every other address is the base
// screen's to decide. Says when the page has loaded.
class HelpScreen final : public dajo::MH_VC_WebController {
 public:
  using Loaded = std::function<void(const std::string& title)>;

  // `page` is the file's absolute path.
  HelpScreen(const std::string& page, Loaded loaded);

  void webViewDecidePolicyForDecisionHandler(platform::WKWebView& webView,
                                             const platform::WKNavigationAction& navigationAction,
                                             const DecisionHandler& decisionHandler) override;
  void webViewDidFinish(platform::WKWebView& webView,
                        const platform::WKNavigation& navigation) override;

 private:
  Loaded loaded_;
};

}  // namespace klyapp
