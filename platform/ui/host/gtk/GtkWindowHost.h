#pragma once

#include <memory>
#include <string>

#include "platform/ui/host/WindowHost.h"
#include "platform/ui/host/gtk/Export.h"

namespace platform {

// A desktop window (GTK 4) showing one `UIWindow`: its drawing area is painted by the renderer
// at the monitor's scale, repainting only what changed; a mouse, touch screen or pen drives
// the window's touches, the keyboard and input methods edit the first responder. A `WKWebView`
// in the window shows its pages in WebKitGTK, laid over the drawing area where the view is.
//
// GTK runs on the main run loop's thread: while a host is open, GLib's main context is a
// source of `RunLoop::main()`, so an app runs `RunLoop::main().run()` as anywhere else and
// neither loop polls the other. The main loop must run on real time.
//
//   auto window = std::make_shared<platform::UIWindow>();
//   window->setRootViewController(root);
//   auto host = platform::GtkWindowHost::open(window, {.title = "App"});
//   if (!host) return 1;  // no display
//   platform::RunLoop::main().run();  // until the window is closed
class PLATFORM_UI_HOST_GTK_EXPORT GtkWindowHost : public WindowHost {
 public:
  struct Options {
    std::string title;
    // The window's first size in points; the user may resize it.
    CGSize size{375, 667};
    Frame frame = Frame::phone;
    // Stops the main run loop when the user closes the window.
    bool stopRunLoopOnClose = true;
  };

  // Opens the window on the desktop's display. Null when there is none (no DISPLAY, the
  // server refuses), with the reason in `error` when given.
  static std::unique_ptr<GtkWindowHost> open(std::shared_ptr<UIWindow> window,
                                             const Options& options, std::string* error = nullptr);
  ~GtkWindowHost() override;

  // False once the user has closed the window.
  bool isOpen() const;

  struct Gtk;

 private:
  friend struct Gtk;
  GtkWindowHost(std::shared_ptr<UIWindow> window, const Options& options);
  void scheduleUpdate() override;

  std::shared_ptr<Gtk> gtk_;
};

}  // namespace platform
