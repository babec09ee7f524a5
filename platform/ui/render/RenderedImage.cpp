/*
 * Keeps a cairo ARGB32 surface and gives its pixels back as plain colours, by pixel or by point,
 * or as a PNG file. If cairo refuses the surface, the size becomes 0 x 0. Every pixel read then
 * falls outside the image and never reaches the surface's data.
 */
#include "platform/ui/render/RenderedImage.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform {

void RenderedImage::Release::operator()(cairo_surface_t* surface) const {
  cairo_surface_destroy(surface);
}

RenderedImage::RenderedImage(int width, int height, CGFloat scale)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      scale_(scale),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)) {
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
    width_ = height_ = 0;
}

UIColor RenderedImage::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    return UIColor::clearColor();
  cairo_surface_flush(surface_.get());
  const unsigned char* row =
      cairo_image_surface_get_data(surface_.get()) +
      static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
  std::uint32_t argb = 0;
  // Cairo stores a pixel as one 32-bit word in native byte order, so the shifts below hold on any
  // machine.
  std::memcpy(&argb, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof argb);
  const CGFloat a = static_cast<CGFloat>((argb >> 24) & 0xFF) / 255;
  if (a == 0)
    return UIColor::clearColor();
  // Stored premultiplied by alpha.
  auto channel = [&](int shift) {
    // Alpha 128 with red 128 gives back red 1; the cap catches rounding above that.
    return std::min<CGFloat>(1, static_cast<CGFloat>((argb >> shift) & 0xFF) / 255 / a);
  };
  return {channel(16), channel(8), channel(0), a};
}

UIColor RenderedImage::colorAtPoint(CGPoint p) const {
  // Floor keeps points just outside at -1, which reads as clear, where a plain cast would give 0.
  return pixel(static_cast<int>(std::floor(p.x * scale_)),
               static_cast<int>(std::floor(p.y * scale_)));
}

bool RenderedImage::writePNG(const std::filesystem::path& path) const {
  return cairo_surface_write_to_png(surface_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform
