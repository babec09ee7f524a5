#pragma once

#include <functional>
#include <memory>

#include "platform/web/Export.h"
#include "platform/web/NSURLRequest.h"

namespace platform {

class UIWindow;
class WKWebView;

// The engine that renders a web view's pages once the view is in a window a host shows. It
// reports what the page does through the view's page events: every navigation it did not
// start through `load` goes to `WKWebView::decidePolicy` first.
class WebEngine {
 public:
  virtual ~WebEngine() = default;
  // A load the view has already put to its delegate.
  virtual void load(const NSURLRequest& request) = 0;
  virtual bool canGoBack() const = 0;
  virtual void goBack() = 0;
};

// Makes the engine for `view`, which has come into `window`; null leaves the view headless (a
// window no engine's host shows).
using WebEngineFactory =
    std::function<std::unique_ptr<WebEngine>(WKWebView& view, UIWindow& window)>;

// Installs the factory web views ask when they come into a window; an empty one removes it.
PLATFORM_WEB_EXPORT void setWebEngineFactory(WebEngineFactory factory);

}  // namespace platform
