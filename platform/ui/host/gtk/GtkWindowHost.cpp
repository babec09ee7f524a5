#include "platform/ui/host/gtk/GtkWindowHost.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/host/gtk/internal/GLibMainContextSource.h"

namespace platform {

namespace {

// GLib's context joins the main run loop while any host is open.
class SharedMainContext {
 public:
  static void retain() {
    if (count_++ == 0) {
      source_ = new GLibMainContextSource();
      RunLoop::main().addSource(*source_);
    }
  }
  static void release() {
    if (--count_ == 0) {
      RunLoop::main().removeSource(*source_);
      delete source_;
      source_ = nullptr;
    }
  }

 private:
  static inline int count_ = 0;
  static inline GLibMainContextSource* source_ = nullptr;
};

}  // namespace

struct GtkWindowHost::Gtk {
  GtkWindowHost* host = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GtkIMContext* im = nullptr;
  bool stopRunLoopOnClose = true;
  CGPoint dragStart;

  ~Gtk() {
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
    self.host->update();
    const RenderedImage& frame = self.host->frame();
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
    gtk_widget_grab_focus(self.area);
    self.dragStart = {x, y};
    self.host->pointerDown(self.dragStart);
  }

  static void dragUpdate(GtkGestureDrag*, double dx, double dy, gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    self.host->pointerMoved({self.dragStart.x + dx, self.dragStart.y + dy});
  }

  static void dragEnd(GtkGestureDrag*, double dx, double dy, gpointer data) {
    auto& self = *static_cast<Gtk*>(data);
    self.host->pointerUp({self.dragStart.x + dx, self.dragStart.y + dy});
  }

  static void commit(GtkIMContext*, const char* text, gpointer data) {
    static_cast<Gtk*>(data)->host->insertText(text);
  }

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
    self.window = nullptr;
    if (self.stopRunLoopOnClose)
      RunLoop::main().stop();
    return FALSE;
  }
};

std::unique_ptr<GtkWindowHost> GtkWindowHost::open(std::shared_ptr<UIWindow> window,
                                                   const Options& options, std::string* error) {
  if (!gtk_init_check()) {
    if (error)
      *error = "no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?)";
    return nullptr;
  }
  return std::unique_ptr<GtkWindowHost>(new GtkWindowHost(std::move(window), options));
}

GtkWindowHost::GtkWindowHost(std::shared_ptr<UIWindow> window, const Options& options)
    : WindowHost(std::move(window), options.size, 1, options.frame), gtk_(std::make_unique<Gtk>()) {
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

  g.im = gtk_im_multicontext_new();
  g_signal_connect(g.im, "commit", G_CALLBACK(&Gtk::commit), &g);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys), g.im);
  gtk_im_context_set_client_widget(g.im, g.area);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(&Gtk::keyPressed), &g);
  gtk_widget_add_controller(g.area, keys);

  gtk_window_set_child(GTK_WINDOW(g.window), g.area);
  g_signal_connect(g.window, "close-request", G_CALLBACK(&Gtk::closeRequested), &g);
  gtk_window_present(GTK_WINDOW(g.window));
  gtk_widget_grab_focus(g.area);
  gtk_im_context_focus_in(g.im);
  resize(options.size, g.scale());
}

GtkWindowHost::~GtkWindowHost() {
  gtk_.reset();
  SharedMainContext::release();
}

bool GtkWindowHost::isOpen() const {
  return gtk_->window != nullptr;
}

void GtkWindowHost::scheduleUpdate() {
  if (gtk_ && gtk_->area)
    gtk_widget_queue_draw(gtk_->area);
}

}  // namespace platform
