#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/Export.h"
#include "platform/ui/controls/UIProgressView.h"
#include "platform/web/NSKeyValueObserving.h"
#include "platform/web/WKWebView.h"

namespace dajo {

// A screen showing one web page: a spinner until it has loaded, a loading bar along the
// bottom of the navigation bar for the first load, the page's title as the screen's title.
// App Store links and links of other schemes than http(s) go to the system instead.
class DAJOBASE_EXPORT MH_VC_WebController : public MH_VC_BaseViewController,
                                            public platform::WKNavigationDelegate,
                                            public platform::NSKeyValueObserver {
 public:
  // Where App Store links point; such links are handed to the system.
  static constexpr const char* kAppStoreLinkMarker = "//apps.apple.com/";

  MH_VC_WebController(std::optional<std::string> nibName, const std::optional<std::string>& bundle);
  explicit MH_VC_WebController(const platform::NSCoder& coder);
  ~MH_VC_WebController() override;

  // The page to load; set before the view loads.
  virtual const std::string& url() const { return url_; }
  virtual void setUrl(std::string url) { url_ = std::move(url); }
  // Puts an image back button on the left while the view is built.
  virtual bool needClose() const { return needClose_; }
  virtual void setNeedClose(bool needClose) { needClose_ = needClose; }
  // Made on first read.
  virtual const std::shared_ptr<platform::WKWebView>& webView();
  virtual void setWebView(std::shared_ptr<platform::WKWebView> webView) {
    webView_ = std::move(webView);
  }
  // Made on first read.
  virtual const std::shared_ptr<platform::UIProgressView>& progressView();
  virtual void setProgressView(std::shared_ptr<platform::UIProgressView> progressView) {
    progressView_ = std::move(progressView);
  }
  // Its address tags this screen's progress observation.
  virtual std::int64_t myContext() const { return myContext_; }
  virtual void setMyContext(std::int64_t value) { myContext_ = value; }

  virtual void initView();
  // Offers to open the page in the system browser.
  virtual void moreAction();

  void webViewDecidePolicyForDecisionHandler(platform::WKWebView& webView,
                                             const platform::WKNavigationAction& navigationAction,
                                             const DecisionHandler& decisionHandler) override;
  void webViewDidStartProvisionalNavigation(platform::WKWebView& webView,
                                            const platform::WKNavigation& navigation) override;
  void webViewDidFinish(platform::WKWebView& webView,
                        const platform::WKNavigation& navigation) override;
  void webViewDidFailWithError(platform::WKWebView& webView,
                               const platform::WKNavigation& navigation,
                               const platform::NSError& error) override;

  void observeValue(const std::optional<std::string>& keyPath, const void* object,
                    const std::optional<platform::NSKeyValueChange>& change,
                    const void* context) override;

  void backAction() override;
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void didReceiveMemoryWarning() override;

 private:
  void drawWebView();
  // The bottom edge of the navigation bar, if the screen has one.
  void placeLoadingBar();

  std::string url_;
  bool needClose_ = false;
  std::shared_ptr<platform::WKWebView> webView_;
  std::shared_ptr<platform::UIProgressView> progressView_;
  std::int64_t myContext_ = 0;
  bool observingProgress_ = false;
};

}  // namespace dajo
