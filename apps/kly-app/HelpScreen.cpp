#include "apps/kly-app/HelpScreen.h"

#include "platform/web/WKWebView.h"

namespace klyapp {

HelpScreen::HelpScreen(std::string page, Loaded loaded)
    : MH_VC_WebController(std::nullopt, std::nullopt), loaded_(std::move(loaded)) {
  setTitle("Help");
  setUrl(std::move(page));
}

void HelpScreen::webViewDidFinish(platform::WKWebView& webView,
                                  const platform::WKNavigation& navigation) {
  MH_VC_WebController::webViewDidFinish(webView, navigation);
  if (loaded_) {
    loaded_(webView.title().value_or(""));
  }
}

}  // namespace klyapp
