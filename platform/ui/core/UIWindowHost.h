#pragma once

namespace platform {

// What shows a window on a real screen (a desktop window, a kiosk panel). The window tells its
// host when something in it needs layout or painting; the host then, at its next frame, calls
// `UIWindow::updateForHost` and paints the area that gives back. Without a host a window is
// headless and tells no one.
class UIWindowHost {
 public:
  // Something in the window needs layout or painting. Told once, until the next
  // `UIWindow::updateForHost`.
  virtual void windowNeedsUpdate() = 0;

 protected:
  ~UIWindowHost() = default;
};

}  // namespace platform
