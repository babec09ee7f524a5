/*
 * Runs one WebKitGTK view on behalf of a web view. Requests go down through load and goBack, and
 * WebKit's signals come back through static handlers that receive the page as their data pointer
 * and report to the web view. Three fields join the handlers: loadAsked_ lets a load that needs no
 * further question pass the next policy decision, failed_ keeps the finish event after a failure
 * from counting as success, and finishing_ holds the timer that waits for a late title.
 * Separately, place moves, sizes and hides the widget until detach cuts it from the overlay.
 */
#include "platform/ui/host/gtk/internal/WebKitPage.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/foundation/NSError.h"

namespace platform {

namespace {

// How long, in milliseconds, a finished load without a title waits before it ends with none.
constexpr guint kTitleGraceMs = 200;

// A form sent again counts as submitted, and a type without a case of its own falls through to
// other.
WKNavigationType navigationType(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return WKNavigationType::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return WKNavigationType::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return WKNavigationType::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return WKNavigationType::reload;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
      break;
  }
  return WKNavigationType::other;
}

// WebKit gives null for a missing title; building a std::string from null would be undefined, and
// nullopt keeps it apart from an empty title.
std::optional<std::string> text(const char* value) {
  if (!value)
    return std::nullopt;
  return std::string(value);
}

}  // namespace

struct WebKitPage::Signals {
  static gboolean decidePolicy(WebKitWebView* web, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType kind, gpointer data) {
    auto& page = *static_cast<WebKitPage*>(data);
    // Returning FALSE leaves responses to WebKit's default handling; the cast below is valid only
    // for the navigation and new window kinds.
    if (kind == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
      return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The flag covers one decision. A redirect is not covered by it and goes on to the delegate,
    // since it leads to an address nobody has been asked about.
    if (kind == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && page.loadAsked_ &&
        !webkit_navigation_action_is_redirect(action)) {
      page.loadAsked_ = false;
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    NSURLRequest request;
    request.URL = NSURL::URLWithString(uri ? uri : "");
    const auto type = navigationType(webkit_navigation_action_get_navigation_type(action));
    // TRUE is returned with a refusal too: it says the decision has been made, so that WebKit does
    // not apply its default.
    if (!page.view_.decidePolicy(request, type)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    page.failed_ = false;
    if (kind == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // A page's new window opens in place: the app has one web view.
      webkit_policy_decision_ignore(decision);
      // Set before the load starts, because that load raises a navigation decision of its own and
      // the delegate would be asked twice.
      page.loadAsked_ = true;
      webkit_web_view_load_request(web, webkit_navigation_action_get_request(action));
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  static void loadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto& page = *static_cast<WebKitPage*>(data);
    // The exchange runs only for the finished event, so earlier events leave the failure mark in
    // place for the finish that follows it.
    if (event != WEBKIT_LOAD_FINISHED || std::exchange(page.failed_, false))
      return;
    // WebKit may tell the page's title just after the end of the load; the load ends with it,
    // or after a short grace for a page that has none.
    if (webkit_web_view_get_title(web)) {
      page.finish();
    } else if (!page.finishing_) {
      page.finishing_ = g_timeout_add(kTitleGraceMs, &Signals::graceOver, &page);
    }
  }

  static gboolean graceOver(gpointer data) {
    auto& page = *static_cast<WebKitPage*>(data);
    // Cleared first: the source ends by the return value below, so finish must not remove it as
    // well.
    page.finishing_ = 0;
    page.finish();
    return G_SOURCE_REMOVE;
  }

  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                             gpointer data) {
    auto& page = *static_cast<WebKitPage*>(data);
    // WebKit still sends a finished event after a failure; this mark makes loadChanged swallow it.
    page.failed_ = true;
    page.view_.failLoading(NSError::make(g_quark_to_string(error->domain), error->code,
                                         error->message ? error->message : ""));
    return FALSE;
  }

  static void progressChanged(WebKitWebView* web, GParamSpec*, gpointer data) {
    static_cast<WebKitPage*>(data)->view_.reportProgress(
        webkit_web_view_get_estimated_load_progress(web));
  }

  static void titleChanged(WebKitWebView* web, GParamSpec*, gpointer data) {
    auto& page = *static_cast<WebKitPage*>(data);
    page.view_.reportTitle(text(webkit_web_view_get_title(web)));
    // A waiting timer means the load is over and only the title was missing; without one, the
    // title is just reported.
    if (page.finishing_)
      page.finish();
  }
};

WebKitPage::WebKitPage(WKWebView& view, GtkOverlay* overlay)
    : view_(view), overlay_(overlay), widget_(webkit_web_view_new()) {
  // A new widget has a floating reference. Sinking it makes the page an owner, so the widget
  // outlives its removal from the overlay until the destructor's unref.
  g_object_ref_sink(widget_);
  g_signal_connect(widget_, "decide-policy", G_CALLBACK(&Signals::decidePolicy), this);
  g_signal_connect(widget_, "load-changed", G_CALLBACK(&Signals::loadChanged), this);
  g_signal_connect(widget_, "load-failed", G_CALLBACK(&Signals::loadFailed), this);
  g_signal_connect(widget_, "notify::estimated-load-progress",
                   G_CALLBACK(&Signals::progressChanged), this);
  g_signal_connect(widget_, "notify::title", G_CALLBACK(&Signals::titleChanged), this);
  // Aligned to the start and top, the widget is positioned by the margins that place sets.
  gtk_widget_set_halign(widget_, GTK_ALIGN_START);
  gtk_widget_set_valign(widget_, GTK_ALIGN_START);
  gtk_widget_set_visible(widget_, FALSE);
  gtk_overlay_add_overlay(overlay_, widget_);
}

WebKitPage::~WebKitPage() {
  // The timer and the signal handlers hold a bare pointer to this page, so both go before the
  // widget is released.
  if (finishing_)
    g_source_remove(finishing_);
  g_signal_handlers_disconnect_by_data(widget_, this);
  detach();
  g_object_unref(widget_);
}

void WebKitPage::detach() {
  // The overlay may have dropped the widget already, hence the check of its parent. Afterwards
  // overlay_ is null, which makes place and a second detach do nothing.
  if (overlay_ && gtk_widget_get_parent(widget_) == GTK_WIDGET(overlay_))
    gtk_overlay_remove_overlay(overlay_, widget_);
  overlay_ = nullptr;
}

void WebKitPage::finish() {
  // A title can arrive before the grace is over; cancelling the timer keeps the load from ending
  // twice.
  if (finishing_)
    g_source_remove(std::exchange(finishing_, 0));
  view_.finishLoading(text(webkit_web_view_get_title(WEBKIT_WEB_VIEW(widget_))));
}

void WebKitPage::load(const NSURLRequest& request) {
  // Leaves before loadAsked_ is set, as no decision would come to use it up.
  if (!request.URL)
    return;
  loadAsked_ = true;
  failed_ = false;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(widget_), request.URL->absoluteString().c_str());
}

bool WebKitPage::canGoBack() const {
  return webkit_web_view_can_go_back(WEBKIT_WEB_VIEW(widget_)) != FALSE;
}

// Does not set loadAsked_, so the step back is put to the delegate as a backForward navigation.
void WebKitPage::goBack() {
  webkit_web_view_go_back(WEBKIT_WEB_VIEW(widget_));
}

namespace {

// Whether a view drawn after `view` (a later sibling of it or of a view it lies in) covers part
// of `area`, in window points: an overlay, an alert, a sheet, a menu.
bool coveredAbove(const UIView& view, const CGRect& area) {
  // Climbs from the view to the root and, at each level, looks only at siblings later in the list,
  // since earlier ones are drawn beneath. A sibling counts by its bounds, even where it paints
  // nothing.
  auto node = view.shared_from_this();
  while (const auto parent = node->superview()) {
    const auto& siblings = parent->subviews();
    auto it = std::find(siblings.begin(), siblings.end(), node);
    for (++it; it < siblings.end(); ++it) {
      const auto& above = **it;
      if (!above.isHidden() && above.alpha() > 0 &&
          above.convertRectToView(above.bounds(), nullptr).intersects(area))
        return true;
    }
    node = parent;
  }
  return false;
}

}  // namespace

void WebKitPage::place(const UIWindow& window) {
  if (!overlay_)
    return;
  bool shown = view_.window().get() == &window;
  // One hidden or fully transparent ancestor is enough to hide the page.
  for (const UIView* v = &view_; shown && v; v = v->superview().get())
    shown = !v->isHidden() && v->alpha() > 0;
  const CGRect area =
      shown ? CGRectIntersection(view_.convertRectToView(view_.bounds(), nullptr), window.bounds())
            : CGRect();
  // The page lies over everything the window draws, so it steps aside for what is drawn over
  // the web view.
  shown = shown && area.size.width >= 1 && area.size.height >= 1 && !coveredAbove(view_, area);
  if (shown) {
    // GTK takes whole units, so 10.6 becomes 11. A hidden page keeps its last geometry.
    gtk_widget_set_margin_start(widget_, static_cast<int>(std::lround(area.minX())));
    gtk_widget_set_margin_top(widget_, static_cast<int>(std::lround(area.minY())));
    gtk_widget_set_size_request(widget_, static_cast<int>(std::lround(area.size.width)),
                                static_cast<int>(std::lround(area.size.height)));
  }
  if (static_cast<bool>(gtk_widget_get_visible(widget_)) != shown)
    gtk_widget_set_visible(widget_, shown);
}

}  // namespace platform
