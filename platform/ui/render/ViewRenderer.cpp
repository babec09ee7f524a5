/*
 * Paints a view tree into a cairo image by walking it from the root, each parent before its
 * children. renderView makes a new image after bringing layout and drawing up to date, while
 * renderViewArea clears and repaints part of an existing one; both scale the context to points and
 * hand it to Painter. Painter places each child by its layer's geometry, replays the operations
 * the layer recorded, and takes a detour through separate surfaces for a view with a shadow.
 * Decoded images are kept in a cache shared by all renders.
 */
#include "platform/ui/render/ViewRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <numbers>
#include <vector>

#include "platform/ui/core/internal/TextLayout.h"

namespace platform {

namespace {

struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// PNG pixels by file, decoded once; null for a file that is not a readable PNG.
cairo_surface_t* imagePixels(const std::filesystem::path& path) {
  // The lock covers both the lookup and the decoding. Entries are never erased and the cache keeps
  // ownership, so the returned pointer stays valid after the lock is released and must not be
  // destroyed by the caller.
  static std::mutex mutex;
  static std::map<std::filesystem::path, Surface> cache;
  std::lock_guard lock(mutex);
  auto [it, added] = cache.try_emplace(path);
  // The entry exists, as null, before the file is read. A failed read therefore stays null and is
  // not tried again, and a file that changes later keeps its first pixels.
  if (added) {
    Surface surface(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS)
      it->second = std::move(surface);
  }
  return it->second.get();
}

// The two alphas multiply: a colour at 0.5 drawn with alpha 0.5 ends at 0.25.
void setColor(cairo_t* cr, const UIColor& color, CGFloat alpha = 1) {
  cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha() * alpha);
}

cairo_operator_t cairoOperator(CGBlendMode mode) {
  switch (mode) {
    case CGBlendMode::multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case CGBlendMode::screen:
      return CAIRO_OPERATOR_SCREEN;
    case CGBlendMode::overlay:
      return CAIRO_OPERATOR_OVERLAY;
    case CGBlendMode::clear:
      return CAIRO_OPERATOR_CLEAR;
    case CGBlendMode::copy:
      return CAIRO_OPERATOR_SOURCE;
    case CGBlendMode::normal:
      break;
  }
  return CAIRO_OPERATOR_OVER;
}

void addPath(cairo_t* cr, const UIBezierPath& path) {
  // Drops what an earlier path left behind; the new path stays current for the caller to fill or
  // stroke.
  cairo_new_path(cr);
  for (const auto& element : path.elements()) {
    if (const auto* move = std::get_if<UIBezierPath::MoveTo>(&element)) {
      cairo_move_to(cr, move->point.x, move->point.y);
    } else if (const auto* line = std::get_if<UIBezierPath::LineTo>(&element)) {
      cairo_line_to(cr, line->point.x, line->point.y);
    } else if (const auto* arc = std::get_if<UIBezierPath::Arc>(&element)) {
      // With y pointing down, cairo's positive direction is the clockwise one.
      (arc->clockwise ? cairo_arc : cairo_arc_negative)(
          cr, arc->center.x, arc->center.y, arc->radius, arc->startAngle, arc->endAngle);
    } else {
      // Whatever is not a move, a line or an arc closes the subpath.
      cairo_close_path(cr);
    }
  }
}

void addRoundedRect(cairo_t* cr, const CGRect& r, CGFloat radius) {
  cairo_new_path(cr);
  // A radius above half the shorter side would make the corners overlap: 30 on a 100 x 40
  // rectangle becomes 20.
  radius = std::clamp<CGFloat>(radius, 0, std::min(r.size.width, r.size.height) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    return;
  }
  constexpr CGFloat quarter = std::numbers::pi / 2;
  // The corners run clockwise from the top right, and cairo_arc draws the straight side from the
  // end of the previous corner by itself.
  cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -quarter, 0);
  cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, quarter);
  cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, quarter, 2 * quarter);
  cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, 2 * quarter, 3 * quarter);
  cairo_close_path(cr);
}

void drawImage(cairo_t* cr, const CGDrawImage& op) {
  if (!op.image || op.rect.size.width <= 0 || op.rect.size.height <= 0)
    return;
  cairo_surface_t* pixels = imagePixels(op.image->path());
  if (!pixels)
    return;
  const int w = cairo_image_surface_get_width(pixels);
  const int h = cairo_image_surface_get_height(pixels);
  if (w <= 0 || h <= 0)
    return;
  cairo_save(cr);
  // Clipped before the scaling, so that smoothing at the image's edges does not spill out of the
  // rectangle.
  cairo_rectangle(cr, op.rect.origin.x, op.rect.origin.y, op.rect.size.width, op.rect.size.height);
  cairo_clip(cr);
  cairo_translate(cr, op.rect.origin.x, op.rect.origin.y);
  // From here one unit is one image pixel: an image 100 pixels wide in a 50 point rectangle is
  // scaled by 0.5, each axis on its own.
  cairo_scale(cr, op.rect.size.width / w, op.rect.size.height / h);
  if (op.tint) {
    // With a tint only the image's alpha matters: it becomes a mask through which the tint is
    // painted.
    setColor(cr, *op.tint);
    cairo_mask_surface(cr, pixels, 0, 0);
  } else {
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  cairo_restore(cr);
}

void replay(cairo_t* cr, const CGDrawOperation& operation) {
  if (const auto* fill = std::get_if<CGFillPath>(&operation)) {
    addPath(cr, fill->path);
    setColor(cr, fill->color, fill->alpha);
    cairo_set_operator(cr, cairoOperator(fill->blendMode));
    cairo_fill(cr);
    // The operator stays set in the context, and the other operations rely on finding OVER.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  } else if (const auto* stroke = std::get_if<CGStrokePath>(&operation)) {
    if (stroke->lineWidth <= 0)
      return;
    addPath(cr, stroke->path);
    setColor(cr, stroke->color);
    cairo_set_line_width(cr, stroke->lineWidth);
    cairo_stroke(cr);
  } else if (const auto* text = std::get_if<CGDrawText>(&operation)) {
    // Only the width and the line limit shape the text; the rectangle's height is not used.
    TextLayout(text->text, text->font, text->rect.size.width, text->numberOfLines, text->alignment)
        .paint(cr, text->rect.origin, text->color);
  } else if (const auto* image = std::get_if<CGDrawImage>(&operation)) {
    drawImage(cr, *image);
  }
}

// Three passes of a box blur over the alpha of an A8 surface, close to a Gaussian.
void blurAlpha(cairo_surface_t* surface, int radius) {
  if (radius <= 0)
    return;
  // Cairo must finish its pending drawing before the bytes are changed directly, and be told of
  // the change at the end.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  // Holds the original values of one row or column, because the pass overwrites the pixels that
  // later windows still need. It is sized for the longer of the two.
  std::vector<unsigned char> line(static_cast<std::size_t>(std::max(w, h)));
  auto pass = [&](int count, int length, auto at) {
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < length; ++k)
        line[static_cast<std::size_t>(k)] = *at(i, k);
      int sum = 0;
      for (int k = -radius; k <= radius; ++k)
        sum += k >= 0 && k < length ? line[static_cast<std::size_t>(k)] : 0;
      for (int k = 0; k < length; ++k) {
        *at(i, k) = static_cast<unsigned char>(sum / (2 * radius + 1));
        // The window moves by one pixel: one value leaves the sum and one enters, so the cost per
        // pixel does not grow with the radius.
        const int out = k - radius;
        const int in = k + radius + 1;
        sum -= out >= 0 ? line[static_cast<std::size_t>(out)] : 0;
        sum += in < length ? line[static_cast<std::size_t>(in)] : 0;
      }
    }
  };
  for (int round = 0; round < 3; ++round) {
    pass(h, w, [&](int y, int x) { return data + static_cast<std::ptrdiff_t>(y) * stride + x; });
    pass(w, h, [&](int x, int y) { return data + static_cast<std::ptrdiff_t>(y) * stride + x; });
  }
  cairo_surface_mark_dirty(surface);
}

// Paints one view and, through paintBody, its subviews recursively. The context already carries
// the scale; scale_ is needed only for shadow lengths, which are applied in device pixels.
class Painter {
 public:
  explicit Painter(CGFloat scale) : scale_(scale) {}

  void paint(cairo_t* cr, const UIView& view) {
    if (view.isHidden() || view.alpha() <= 0)
      return;
    const bool translucent = view.alpha() < 1;
    // The view and its subtree are drawn as a group and faded once. Faded one by one at 0.5, two
    // overlapping opaque views would reach 0.75 where they meet.
    if (translucent)
      cairo_push_group(cr);
    if (view.layer().shadowOpacity() > 0)
      paintWithShadow(cr, view);
    else
      paintBody(cr, view);
    if (translucent) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, view.alpha());
    }
  }

 private:
  void paintBody(cairo_t* cr, const UIView& view) {
    const CALayer& layer = view.layer();
    const CGRect b = view.bounds();
    if (const auto& background = layer.backgroundColor(); background && background->alpha() > 0) {
      addRoundedRect(cr, b, layer.cornerRadius());
      setColor(cr, *background);
      cairo_fill(cr);
    }
    // What a view draws stays inside its bounds; its subviews only when it masks to them.
    cairo_save(cr);
    // The corners cut the drawn content only when the layer masks; the background above is rounded
    // in either case.
    addRoundedRect(cr, b, layer.masksToBounds() ? layer.cornerRadius() : 0);
    cairo_clip(cr);
    for (const auto& operation : layer.contents())
      replay(cr, operation);
    cairo_restore(cr);
    cairo_save(cr);
    if (layer.masksToBounds()) {
      addRoundedRect(cr, b, layer.cornerRadius());
      cairo_clip(cr);
    }
    for (const auto& child : view.subviews()) {
      cairo_save(cr);
      const CALayer& sub = child->layer();
      const CGRect sb = sub.bounds();
      const CGPoint position = sub.position();
      const CGAffineTransform t = sub.affineTransform();
      cairo_matrix_t matrix;
      cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
      // Puts the child's anchor point at its position, with the transform acting around it. With
      // bounds of 100 x 40 at the origin, anchor (0.5, 0.5) and position (150, 70), the child's
      // corner lands at (100, 50). A bounds origin of y = 30, as when scrolled, brings its content
      // at y = 30 to that top edge.
      cairo_translate(cr, position.x, position.y);
      cairo_transform(cr, &matrix);
      cairo_translate(cr, -(sb.origin.x + sub.anchorPoint().x * sb.size.width),
                      -(sb.origin.y + sub.anchorPoint().y * sb.size.height));
      paint(cr, *child);
      cairo_restore(cr);
    }
    // Lifts the mask, so the border is painted over the subviews and is not cut by it.
    cairo_restore(cr);
    if (layer.borderWidth() > 0) {
      // A stroke is centred on its path, so half the width inwards keeps it within the bounds: a
      // border of 2 on radius 10 runs 1 point in, with radius 9.
      const CGFloat inset = layer.borderWidth() / 2;
      addRoundedRect(cr,
                     {b.origin.x + inset, b.origin.y + inset, b.size.width - 2 * inset,
                      b.size.height - 2 * inset},
                     std::max<CGFloat>(0, layer.cornerRadius() - inset));
      setColor(cr, layer.borderColor());
      cairo_set_line_width(cr, layer.borderWidth());
      cairo_stroke(cr);
    }
  }

  // Paints the view into a surface of its own, then lays the blurred, tinted outline of what
  // it painted under it.
  void paintWithShadow(cairo_t* cr, const UIView& view) {
    const CALayer& layer = view.layer();
    const CGRect b = view.bounds();
    // Blur and offset are turned into pixels here, as the finished surfaces are laid down without
    // the context's matrix.
    const CGFloat blur = layer.shadowRadius() * scale_;
    const CGSize offset{layer.shadowOffset().width * scale_, layer.shadowOffset().height * scale_};
    double x0 = b.minX(), y0 = b.minY(), x1 = b.maxX(), y1 = b.maxY();
    deviceBox(cr, x0, y0, x1, y1);
    // Room for the blur to fade out. A shadow radius of 4 at scale 2 gives a blur of 8 and a
    // margin of 25, while three box passes of radius 4 reach 12 pixels.
    const double margin = std::ceil(blur * 3) + 1;
    const int left = static_cast<int>(std::floor(x0 - margin));
    const int top = static_cast<int>(std::floor(y0 - margin));
    const int width = static_cast<int>(std::ceil(x1 + margin)) - left;
    const int height = static_cast<int>(std::ceil(y1 + margin)) - top;
    if (width <= 0 || height <= 0)
      return;

    // Pixel (0, 0) of both surfaces is device pixel (left, top).
    Surface body(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    {
      cairo_t* inner = cairo_create(body.get());
      cairo_matrix_t matrix;
      cairo_get_matrix(cr, &matrix);
      // Points pass through the outer context's matrix first and are then shifted, so the body
      // falls on the same pixels as if painted directly.
      cairo_translate(inner, -left, -top);
      cairo_transform(inner, &matrix);
      paintBody(inner, view);
      cairo_destroy(inner);
    }
    Surface shadow(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    {
      cairo_t* inner = cairo_create(shadow.get());
      // An A8 surface keeps alpha alone, which leaves the silhouette of what was painted, subviews
      // included.
      cairo_set_source_surface(inner, body.get(), 0, 0);
      cairo_paint(inner);
      cairo_destroy(inner);
    }
    blurAlpha(shadow.get(), static_cast<int>(std::lround(blur / 2)));

    cairo_save(cr);
    // Both surfaces are in device pixels already; the current matrix would scale and move them a
    // second time.
    cairo_identity_matrix(cr);
    setColor(cr, layer.shadowColor(), layer.shadowOpacity());
    // The shadow goes down first, moved by its offset, and the body covers it in its own place.
    cairo_mask_surface(cr, shadow.get(), left + offset.width, top + offset.height);
    cairo_set_source_surface(cr, body.get(), left, top);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  // The device-space box around a rectangle of user space.
  static void deviceBox(cairo_t* cr, double& x0, double& y0, double& x1, double& y1) {
    // All four corners are mapped, because under a rotation any of them can be the outermost.
    double xs[] = {x0, x1, x0, x1};
    double ys[] = {y0, y0, y1, y1};
    x0 = y0 = HUGE_VAL;
    x1 = y1 = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
      cairo_user_to_device(cr, &xs[i], &ys[i]);
      x0 = std::min(x0, xs[i]);
      y0 = std::min(y0, ys[i]);
      x1 = std::max(x1, xs[i]);
      y1 = std::max(y1, ys[i]);
    }
  }

  CGFloat scale_;
};

}  // namespace

RenderedImage renderView(UIView& view, CGFloat scale) {
  // Layout comes first, since it can change the sizes that views draw at; the bounds are read
  // after both.
  view.layoutIfNeeded();
  view.displayIfNeeded();
  const CGRect b = view.bounds();
  // Past cairo's limit the image is empty; the clamp only keeps the conversion defined.
  auto pixels = [scale](CGFloat points) {
    // A partly covered pixel gets a whole one: 100.3 points at scale 2 make 201 pixels. A negative
    // or undefined size gives 0.
    const CGFloat n = std::ceil(points * scale);
    return n > 0 ? static_cast<int>(std::min<CGFloat>(n, 1 << 20)) : 0;
  };
  RenderedImage image(pixels(b.size.width), pixels(b.size.height), scale);
  cairo_t* cr = cairo_create(image.surface());
  cairo_scale(cr, scale, scale);
  // Moves the bounds' origin to pixel (0, 0). The root's own position and transform are not
  // applied, only those of its descendants.
  cairo_translate(cr, -b.origin.x, -b.origin.y);
  Painter(scale).paint(cr, view);
  cairo_destroy(cr);
  cairo_surface_flush(image.surface());
  return image;
}

void renderViewArea(RenderedImage& image, const UIView& view, const CGRect& area) {
  const CGFloat scale = image.scale();
  const CGRect b = view.bounds();
  cairo_t* cr = cairo_create(image.surface());
  // Whole pixels, so that the edge of the area is painted as in a full render.
  const double x0 = std::floor((area.minX() - b.origin.x) * scale);
  const double y0 = std::floor((area.minY() - b.origin.y) * scale);
  // The far edges round up as the near ones round down: from 10.3 to 20.3 at scale 2 covers pixels
  // 20 up to 41.
  const double x1 = std::ceil((area.maxX() - b.origin.x) * scale);
  const double y1 = std::ceil((area.maxY() - b.origin.y) * scale);
  // Given in pixels, so the clip is set before the context is scaled to points.
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_clip(cr);
  // Without clearing, translucent parts would be blended onto their own earlier pixels and grow
  // denser with each repaint.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -b.origin.x, -b.origin.y);
  // Walks the whole tree; the clip alone keeps pixels outside the area unchanged.
  Painter(scale).paint(cr, view);
  cairo_destroy(cr);
  cairo_surface_flush(image.surface());
}

bool renderViewToPNG(UIView& view, CGFloat scale, const std::filesystem::path& path) {
  // An image too large for cairo is empty and comes back as false here.
  return renderView(view, scale).writePNG(path);
}

}  // namespace platform
