#pragma once

#include <functional>
#include <string>

#include "DajoBase/Controllers/MH_VC_WebController.h"

namespace klyapp {

// The help page shipped with the app, in the web page screen; its bar button offers to open
// the page in the system browser. Says when the page has loaded.
class HelpScreen final : public dajo::MH_VC_WebController {
 public:
  using Loaded = std::function<void(const std::string& title)>;

  HelpScreen(std::string page, Loaded loaded);

  void webViewDidFinish(platform::WKWebView& webView,
                        const platform::WKNavigation& navigation) override;

 private:
  Loaded loaded_;
};

}  // namespace klyapp
