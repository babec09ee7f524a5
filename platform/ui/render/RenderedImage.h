#pragma once

#include <filesystem>
#include <memory>

#include "platform/ui/core/CGPoint.h"
#include "platform/ui/core/UIColor.h"
#include "platform/ui/render/Export.h"

// Cairo's own name for its surfaces, declared as cairo.h does.
using cairo_surface_t = struct _cairo_surface;  // NOLINT(bugprone-reserved-identifier)

namespace platform {

// The pixels a view tree was painted into: 8-bit RGBA, `scale` pixels to the point.
class PLATFORM_UI_RENDER_EXPORT RenderedImage {
 public:
  // A transparent image of `width` x `height` pixels; one too large for cairo (over 32767
  // pixels a side) is empty, 0 x 0, and cannot be written.
  RenderedImage(int width, int height, CGFloat scale);

  int width() const { return width_; }
  int height() const { return height_; }
  CGFloat scale() const { return scale_; }

  // The colour of the pixel in column `x`, row `y`, with its alpha; clear outside the image.
  UIColor pixel(int x, int y) const;
  // The pixel that covers the point `p` of the painted view.
  UIColor colorAtPoint(CGPoint p) const;

  // False when the file cannot be written.
  bool writePNG(const std::filesystem::path& path) const;

  cairo_surface_t* surface() const { return surface_.get(); }

 private:
  struct Release {
    void operator()(cairo_surface_t* surface) const;
  };

  int width_;
  int height_;
  CGFloat scale_;
  std::unique_ptr<cairo_surface_t, Release> surface_;
};

}  // namespace platform
