/*
 * Shows a `WindowHost` in a GTK window. GTK signals carry a raw pointer to the `Gtk` struct, whose
 * static handlers turn them into pointer, wheel, key and resize calls on the host. Changes in the
 * views come back through `scheduleUpdate` as one idle callback, which updates the frame buffer,
 * places the web pages and queues a draw; `draw` only copies the buffer. The run loop serves
 * GLib's context for as long as at least one host object exists.
 */
#include "platform/ui/host/gtk/GtkWindowHost.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/host/gtk/internal/GLibMainContextSource.h"
#include "platform/ui/host/gtk/internal/WebKitPage.h"

namespace platform {

namespace {

// GLib's context joins the main run loop while any host is open.
class SharedMainContext {
 public:
  static void retain() {
    // The count is a plain int, so hosts must be created and destroyed on one thread.
    if (count_++ == 0) {
      source_ = new GLibMainContextSource();
      RunLoop::main().addSource(*source_);
    }
  }
  static void release() {
    if (--count_ == 0) {
      // Removed from the loop before it is deleted, because the loop was given a reference to it.
      RunLoop::main().removeSource(*source_);
      delete source_;
      source_ = nullptr;
    }
  }

 private:
  static inline int count_ = 0;
  static inline GLibMainContextSource* source_ = nullptr;
};

class HostedPage;

// Points a wheel's click scrolls.
constexpr CGFloat kWheelStep = 40;

}  // namespace

// The GTK side of one host, owned through a shared pointer so that web pages and the `hosts` map
// can hold weak ones. `window` turns null when the user closes the window, and that is the test
// for being open throughout.
struct GtkWindowHost::Gtk {
  GtkWindowHost* host = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* area = nullptr;
  GtkIMContext* im = nullptr;
  guint pendingFrame = 0;
  bool stopRunLoopOnClose = true;
  CGPoint dragStart;
  CGPoint pointer;
  std::vector<HostedPage*> pages;

  // The open hosts by the window they show, for the web views that come into one.
  static std::map<const UIWindow*, std::weak_ptr<Gtk>>& hosts() {
    static std::map<const UIWindow*, std::weak_ptr<Gtk>> open;
    return open;
  }

  ~Gtk();

  void frame();
  void scheduleFrame() {
    // A nonzero `pendingFrame` means an idle callback is already queued, so many changes share one
    // frame. After a close nothing is queued.
    if (window && !pendingFrame)
      pendingFrame = g_idle_add(&Gtk::frameDue, this);
  }

  static gboolean frameDue(gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    // Reset before the frame runs: changes made during it can then queue another, and
    // `destroyWidgets` won't remove a source that ends with this call.
    self.pendingFrame = 0;
    self.frame();
    return G_SOURCE_REMOVE;
  }

  void destroyWidgets() {
    if (pendingFrame)
      g_source_remove(std::exchange(pendingFrame, 0));
    if (window) {
      g_signal_handlers_disconnect_by_data(window, this);
      gtk_window_destroy(GTK_WINDOW(window));
    }
    if (im)
      g_object_unref(im);
  }

  CGFloat scale() const { return gtk_widget_get_scale_factor(area); }

  static void draw(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    const RenderedImage& frame = self.host->frame();
    // The buffer is in pixels and GTK draws in points. At scale 2, a buffer 800 pixels wide is
    // drawn 400 points wide.
    cairo_scale(cr, 1 / frame.scale(), 1 / frame.scale());
    cairo_set_source_surface(cr, frame.surface(), 0, 0);
    cairo_paint(cr);
  }

  static void resized(GtkDrawingArea*, int width, int height, gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    self.host->resize({static_cast<CGFloat>(width), static_cast<CGFloat>(height)}, self.scale());
  }

  static void scaleChanged(GObject*, GParamSpec*, gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    self.host->resize(self.host->size(), self.scale());
  }

  static void dragBegin(GtkGestureDrag*, double x, double y, gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    // Takes the keyboard focus back to the drawing area, where the key controller sits.
    gtk_widget_grab_focus(self.area);
    self.dragStart = {x, y};
    self.host->pointerDown(self.dragStart);
  }

  static void dragUpdate(GtkGestureDrag*, double dx, double dy, gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    // GTK reports a drag as an offset from its start. A start at (100, 50) with an offset of (5,
    // -10) is the point (105, 40).
    self.host->pointerMoved({self.dragStart.x + dx, self.dragStart.y + dy});
  }

  static void dragEnd(GtkGestureDrag*, double dx, double dy, gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    self.host->pointerUp({self.dragStart.x + dx, self.dragStart.y + dy});
  }

  static void pointerMoved(GtkEventControllerMotion*, double x, double y, gpointer data) {
    // Kept for `scrolled`, because the scroll signal carries no position.
    static_cast<Gtk*>(data)->pointer = {x, y};
  }

  static gboolean scrolled(GtkEventControllerScroll* controller, double dx, double dy,
                           gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    // A wheel's click is a step of lines; a touchpad gives pixels.
    const bool steps = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
    // One wheel click with dy 1 scrolls 40 points; a touchpad's dy of 7.5 scrolls 7.5.
    const CGFloat factor = steps ? kWheelStep : 1;
    self.host->scroll(self.pointer, {dx * factor, dy * factor});
    return TRUE;
  }

  static void commit(GtkIMContext*, const char* text, gpointer data) {
    static_cast<Gtk*>(data)->host->insertText(text);
  }

  // The input method sees each key first and delivers text through `commit`; only keys it leaves
  // arrive here. Returning FALSE lets GTK go on handling the key.
  static gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                             gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    switch (keyval) {
      case GDK_KEY_BackSpace:
        self.host->deleteBackward();
        return TRUE;
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        self.host->insertNewline();
        return TRUE;
      default:
        return FALSE;
    }
  }

  static gboolean closeRequested(GtkWindow*, gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    // Marks the host closed. An idle frame still queued then does nothing, and `destroyWidgets`
    // skips the window, which GTK destroys itself once this handler returns FALSE.
    self.window = nullptr;
    self.hosts().erase(&self.host->window());
    if (self.stopRunLoopOnClose)
      RunLoop::main().stop();
    return FALSE;
  }
};

namespace {

// A web page that enters itself in its host's `pages`, so that each frame can place it. It holds
// the host's struct weakly, since either may go first: the page takes itself off the list only if
// the struct still lives.
class HostedPage : public WebKitPage {
 public:
  HostedPage(WKWebView& view, const std::shared_ptr<GtkWindowHost::Gtk>& gtk)
      : WebKitPage(view, GTK_OVERLAY(gtk->overlay)), gtk_(gtk) {
    gtk->pages.push_back(this);
  }
  ~HostedPage() override {
    if (const auto gtk = gtk_.lock())
      std::erase(gtk->pages, this);
  }
  HostedPage(const HostedPage&) = delete;
  HostedPage& operator=(const HostedPage&) = delete;

 private:
  std::weak_ptr<GtkWindowHost::Gtk> gtk_;
};

// Gives a web view its page when its window is shown by an open host, and null for other windows.
// The page gets its place in `frame`, so one is scheduled even if nothing else has changed.
std::unique_ptr<WebEngine> pageForHostedWindow(WKWebView& view, UIWindow& window) {
  const auto it = GtkWindowHost::Gtk::hosts().find(&window);
  const auto gtk = it == GtkWindowHost::Gtk::hosts().end() ? nullptr : it->second.lock();
  if (!gtk || !gtk->window)
    return nullptr;
  auto page = std::make_unique<HostedPage>(view, gtk);
  gtk->scheduleFrame();
  return page;
}

}  // namespace

GtkWindowHost::Gtk::~Gtk() {
  // Pages go before the window whose overlay they were given. Their weak pointers have expired by
  // now, so a page destroyed during this loop does not alter `pages`.
  for (auto* page : pages)
    page->detach();
  destroyWidgets();
}

void GtkWindowHost::Gtk::frame() {
  if (!window)
    return;
  // Layout must be done before the pages are placed, as each follows the position of its web view.
  host->update();
  for (auto* page : pages)
    page->place(host->window());
  gtk_widget_queue_draw(area);
}

std::unique_ptr<GtkWindowHost> GtkWindowHost::open(std::shared_ptr<UIWindow> window,
                                                   const Options& options, std::string* error) {
  // The constructor creates widgets, which needs GTK initialised, so a missing display is reported
  // here, with null and the text in `error` if the caller gave one.
  if (!gtk_init_check()) {
    if (error)
      *error = "no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?)";
    return nullptr;
  }
  return std::unique_ptr<GtkWindowHost>(new GtkWindowHost(std::move(window), options));
}

GtkWindowHost::GtkWindowHost(std::shared_ptr<UIWindow> window, const Options& options)
    : WindowHost(std::move(window), options.size, 1, options.frame), gtk_(std::make_shared<Gtk>()) {
  SharedMainContext::retain();
  Gtk& g = *gtk_;
  g.host = this;
  g.stopRunLoopOnClose = options.stopRunLoopOnClose;
  g.window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(g.window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(g.window), static_cast<int>(options.size.width),
                              static_cast<int>(options.size.height));
  g.area = gtk_drawing_area_new();
  gtk_widget_set_focusable(g.area, TRUE);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(g.area), &Gtk::draw, &g, nullptr);
  g_signal_connect(g.area, "resize", G_CALLBACK(&Gtk::resized), &g);
  g_signal_connect(g.area, "notify::scale-factor", G_CALLBACK(&Gtk::scaleChanged), &g);

  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(drag), FALSE);
  g_signal_connect(drag, "drag-begin", G_CALLBACK(&Gtk::dragBegin), &g);
  g_signal_connect(drag, "drag-update", G_CALLBACK(&Gtk::dragUpdate), &g);
  g_signal_connect(drag, "drag-end", G_CALLBACK(&Gtk::dragEnd), &g);
  gtk_widget_add_controller(g.area, GTK_EVENT_CONTROLLER(drag));

  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion", G_CALLBACK(&Gtk::pointerMoved), &g);
  gtk_widget_add_controller(g.area, motion);
  GtkEventController* wheel =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
  g_signal_connect(wheel, "scroll", G_CALLBACK(&Gtk::scrolled), &g);
  gtk_widget_add_controller(g.area, wheel);

  g.im = gtk_im_multicontext_new();
  g_signal_connect(g.im, "commit", G_CALLBACK(&Gtk::commit), &g);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), g.im);
  gtk_im_context_set_client_widget(g.im, g.area);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(&Gtk::keyPressed), &g);
  gtk_widget_add_controller(g.area, keys);

  // Web pages lie over the drawing area, each where its web view is.
  g.overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(g.overlay), g.area);
  gtk_window_set_child(GTK_WINDOW(g.window), g.overlay);
  // Entered before the factory is set, so that a web view coming into this window finds its host.
  Gtk::hosts()[&this->window()] = gtk_;
  setWebEngineFactory(&pageForHostedWindow);
  g_signal_connect(g.window, "close-request", G_CALLBACK(&Gtk::closeRequested), &g);
  gtk_window_present(GTK_WINDOW(g.window));
  gtk_widget_grab_focus(g.area);
  gtk_im_context_focus_in(g.im);
  // The base was built with scale 1, because the real factor comes from the widget. `needsUpdate_`
  // has been set since the base constructor, so this call schedules no frame and the explicit one
  // below is needed.
  resize(options.size, g.scale());
  // What the window asked for while the host was being built.
  g.scheduleFrame();
}

GtkWindowHost::~GtkWindowHost() {
  // After a close by the user the entry is already gone, and erasing again does nothing.
  Gtk::hosts().erase(&window());
  gtk_.reset();
  // Last, so that GLib's context is still being served while the widgets are torn down.
  SharedMainContext::release();
}

bool GtkWindowHost::isOpen() const {
  return gtk_->window != nullptr;
}

void GtkWindowHost::scheduleUpdate() {
  // `gtk_` is already null while the destructor tears its struct down, and a change in the window
  // at that point is ignored.
  if (gtk_)
    gtk_->scheduleFrame();
}

}  // namespace platform
