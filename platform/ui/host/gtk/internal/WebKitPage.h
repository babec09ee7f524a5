#pragma once

#include <memory>
#include <string>

#include "platform/ui/core/UIWindow.h"
#include "platform/web/WKWebView.h"
#include "platform/web/internal/WebEngine.h"

using GtkWidget = struct _GtkWidget;    // NOLINT(bugprone-reserved-identifier)
using GtkOverlay = struct _GtkOverlay;  // NOLINT(bugprone-reserved-identifier)

namespace platform {

// A web view's pages in WebKitGTK: a WebKit view laid over the window's drawing area where the
// web view is, hidden while the web view is not on screen or something the window draws lies
// over it (a spinner, a sheet, a menu, a transition). Every navigation WebKit is about to
// make that the web view did not ask for goes to its delegate first (links, redirects, history,
// pages that open new windows, which load in place); progress, title, finish and failure come
// from WebKit. Nothing is ever run in the page.
class WebKitPage : public WebEngine {
 public:
  WebKitPage(WKWebView& view, GtkOverlay* overlay);
  ~WebKitPage() override;
  WebKitPage(const WebKitPage&) = delete;
  WebKitPage& operator=(const WebKitPage&) = delete;

  void load(const NSURLRequest& request) override;
  bool canGoBack() const override;
  void goBack() override;

  // Follows the web view: its place in `window`, in points, or hidden.
  void place(const UIWindow& window);
  // The window's widgets are going: the page shows nowhere from now on.
  void detach();

  struct Signals;

 private:
  // Ends the load under way in the web view, with the page's title.
  void finish();

  WKWebView& view_;
  GtkOverlay* overlay_;
  GtkWidget* widget_;
  // The next navigation decision is for the load the web view asked for and put to its
  // delegate already.
  bool loadAsked_ = false;
  bool failed_ = false;
  // The timer that ends a finished load still waiting for its title; 0 for none.
  unsigned finishing_ = 0;
};

}  // namespace platform
