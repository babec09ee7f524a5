// Draws the demo app's own images: the empty-data picture, the overlay icons and the
// navigation bar's back and more icons, each at 1x, 2x and 3x (name.png, name@2x.png,
// name@3x.png). Icons are black on clear, as template images. It also draws the hex keyboard's
// delete key, whose files KLYBLELibrary/Resources holds as drawn here.
//   dajo-make-images OUTDIR
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>

namespace {

// `paint` draws in points; each scale gets its own file, drawn afresh at that many pixels.
bool draw(const std::filesystem::path& folder, const std::string& name, int width, int height,
          const std::function<void(cairo_t*)>& paint) {
  // Stops at the first file that cannot be written; the smaller scales already written stay in the
  // folder.
  for (int scale = 1; scale <= 3; ++scale) {
    const auto file =
        folder / (scale == 1 ? name + ".png" : name + "@" + std::to_string(scale) + "x.png");
    // The surface is sized in pixels: 13 x 21 points at scale 3 make 39 x 63. A new ARGB32 surface
    // is fully transparent, so whatever is not painted stays clear.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_t* cr = cairo_create(surface);
    // Lets `paint` use the same point coordinates at each scale, with line widths growing along.
    cairo_scale(cr, scale, scale);
    paint(cr);
    cairo_destroy(cr);
    // A surface that could not be created also ends up here, as a status other than success.
    const bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    // Released before the result is tested, so the failure path does not leak it.
    cairo_surface_destroy(surface);
    if (!written) {
      std::fprintf(stderr, "dajo-make-images: cannot write %s\n", file.c_str());
      return false;
    }
  }
  return true;
}

// Only adds the outline to the path; the caller strokes or fills it. The radius should be at most
// half the shorter side, or the corners overlap.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  constexpr double quarter = std::numbers::pi / 2;
  // Without a new sub-path, cairo would draw a line from the current point to the first corner.
  cairo_new_sub_path(cr);
  // Angles grow clockwise, as y points down, so -quarter is straight up. The arcs run from the top
  // right corner clockwise, and cairo_arc itself adds the straight side from the end of one arc to
  // the start of the next.
  cairo_arc(cr, x + w - r, y + r, r, -quarter, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, quarter);
  cairo_arc(cr, x + r, y + h - r, r, quarter, 2 * quarter);
  cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
  cairo_close_path(cr);
}

// An open, empty tray with a few loose lines above it, in soft greys.
void emptyData(cairo_t* cr) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.94);
  // Radius 40 around (60, 50) spans y from 10 to 90, so the disc just touches the lower edge of
  // the 90-point picture.
  cairo_arc(cr, 60, 50, 40, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.78, 0.79, 0.81);
  // The tray's whole silhouette, filled over the disc.
  cairo_move_to(cr, 22, 58);
  cairo_line_to(cr, 36, 38);
  cairo_line_to(cr, 84, 38);
  cairo_line_to(cr, 98, 58);
  cairo_line_to(cr, 98, 78);
  cairo_line_to(cr, 22, 78);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.66, 0.67, 0.70);
  cairo_set_line_width(cr, 3);
  // The darker rim runs between the silhouette's corners at (22, 58) and (98, 58), dipping to 65
  // in the middle.
  cairo_move_to(cr, 22, 58);
  cairo_line_to(cr, 45, 58);
  cairo_line_to(cr, 49, 65);
  cairo_line_to(cr, 71, 65);
  cairo_line_to(cr, 75, 58);
  cairo_line_to(cr, 98, 58);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 2.5);
  for (const auto& [x0, y0, x1, y1] :
       {std::array{44.0, 20.0, 48.0, 30.0}, std::array{60.0, 14.0, 60.0, 28.0},
        std::array{76.0, 20.0, 72.0, 30.0}}) {
    // Each move_to starts a sub-path of its own, so one stroke after the loop draws three separate
    // lines.
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
  }
  cairo_stroke(cr);
}

void success(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 3);
  // With half the pen of 3 added, the ring reaches 17.5 from its centre at 18.5, from 1 to 36 in a
  // picture of 37.
  cairo_arc(cr, 18.5, 18.5, 16, 0, 2 * std::numbers::pi);
  // Stroking also clears the path, so the tick below is not joined to the ring.
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 10.5, 19);
  cairo_line_to(cr, 16, 24.5);
  cairo_line_to(cr, 27, 13);
  cairo_stroke(cr);
}

void failure(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 3);
  // The same ring as in `success`, so the two icons match; the cross reaches 6 points to each side
  // of its centre.
  cairo_arc(cr, 18.5, 18.5, 16, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 12.5, 12.5);
  cairo_line_to(cr, 24.5, 24.5);
  cairo_move_to(cr, 24.5, 12.5);
  cairo_line_to(cr, 12.5, 24.5);
  cairo_stroke(cr);
}

void back(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The round pen adds 1.5 on each side, so the chevron covers x from 1 to 11.5 and y from 1 to 20
  // within 13 x 21.
  cairo_move_to(cr, 10, 2.5);
  cairo_line_to(cr, 2.5, 10.5);
  cairo_line_to(cr, 10, 18.5);
  cairo_stroke(cr);
}

void more(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const double x : {4.0, 12.0, 20.0}) {
    cairo_arc(cr, x, 12, 2.2, 0, 2 * std::numbers::pi);
    // Filled one by one, because cairo_arc would otherwise link each dot to the last with a line.
    cairo_fill(cr);
  }
  // Half the pen is 0.75, so the frame's outer edge runs from 0 to 24 across and from 3 to 21
  // down.
  roundedRect(cr, 0.75, 3.75, 22.5, 16.5, 4);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
}

// A key cap pointing left, with a cross in it, in dark grey.
void deleteKey(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_set_line_width(cr, 2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The tip at y = 16 lies midway between the edges at 5 and 27.
  cairo_move_to(cr, 14, 5);
  cairo_line_to(cr, 41, 5);
  cairo_line_to(cr, 41, 27);
  cairo_line_to(cr, 14, 27);
  cairo_line_to(cr, 4, 16);
  cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The cross is centred on (27, 16), level with the tip.
  cairo_move_to(cr, 21, 10);
  cairo_line_to(cr, 33, 22);
  cairo_move_to(cr, 33, 10);
  cairo_line_to(cr, 21, 22);
  cairo_stroke(cr);
}

}  // namespace

// Exits with 2 for wrong usage, 1 when an image cannot be written and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dajo-make-images OUTDIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  // The error code is not tested here: without the folder, the first draw fails and names the
  // file.
  std::filesystem::create_directories(out, ec);
  // Sizes are in points and belong to the coordinates in the paint functions, so change them
  // together.
  const bool ok = draw(out, "default_empty_data", 120, 90, emptyData) &&
                  draw(out, "default_hud_success", 37, 37, success) &&
                  draw(out, "default_hud_error", 37, 37, failure) &&
                  draw(out, "default_navgation_back", 13, 21, back) &&
                  draw(out, "default_navgation_more", 24, 24, more) &&
                  draw(out, "deleteButton", 44, 32, deleteKey);
  return ok ? 0 : 1;
}
