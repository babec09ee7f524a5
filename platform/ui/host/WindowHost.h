#pragma once

#include <memory>
#include <string>

#include "platform/ui/core/CGRect.h"
#include "platform/ui/core/UIWindow.h"
#include "platform/ui/core/UIWindowHost.h"
#include "platform/ui/host/Export.h"
#include "platform/ui/render/RenderedImage.h"

namespace platform {

// Shows one window on a screen of `size` points at `scale` pixels a point, painting it into a
// frame buffer. It is the whole seam between the views and a window system, and a headless
// host on its own (the gallery paints through it): a window system subclass schedules a
// frame when told, calls `update` in it and shows `frame`, and feeds its input in.
//
// The screen: the main `UIScreen` takes the size and scale, the window the size. Laid out as
// on a phone, the top `kStatusBarHeight` points are the status bar's, which the window's
// safe-area insets keep clear; a desktop window has none.
// Main thread only. The host must outlive nothing of the window: it detaches itself when it
// goes.
class PLATFORM_UI_HOST_EXPORT WindowHost : private UIWindowHost {
 public:
  static constexpr CGFloat kStatusBarHeight = 20;

  enum class Frame {
    phone,    // a status bar at the top, as the screens expect on a phone
    desktop,  // the whole window is content
  };

  WindowHost(std::shared_ptr<UIWindow> window, CGSize size, CGFloat scale,
             Frame frame = Frame::phone);
  virtual ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  UIWindow& window() const { return *window_; }
  CGSize size() const { return size_; }
  CGFloat scale() const { return scale_; }

  // The screen changed size or scale (a resize, a move to another monitor). Layout follows.
  void resize(CGSize size, CGFloat scale);
  // True between a change in the window and the next update.
  bool needsUpdate() const { return needsUpdate_; }
  // Lays out, draws and paints what changed into the frame; gives the area painted again, in
  // points (empty when nothing changed).
  CGRect update();
  // What the window looks like after the last update: `size` at `scale`.
  const RenderedImage& frame() const { return frame_; }

  // Pointer or touch input, in the window's points: one finger down, moved, up.
  void pointerDown(CGPoint location);
  void pointerMoved(CGPoint location);
  void pointerUp(CGPoint location);
  // A wheel or touchpad over `location`: the innermost scrolling view there that can move that
  // way scrolls by `delta` points.
  void scroll(CGPoint location, CGSize delta);
  // Committed text (a key, an input method's result) and the editing keys, for the first
  // responder.
  void insertText(const std::string& text);
  void deleteBackward();
  void insertNewline();

 protected:
  // Something needs painting: a window system asks for a frame here. Headless: nothing.
  virtual void scheduleUpdate() {}

 private:
  void windowNeedsUpdate() final;

  std::shared_ptr<UIWindow> window_;
  CGSize size_;
  CGFloat scale_;
  RenderedImage frame_;
  bool needsUpdate_ = false;
  bool pointerIsDown_ = false;
};

}  // namespace platform
