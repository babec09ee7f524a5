/*
 * Lays out, measures and paints text with Pango on cairo, so that the size reported and the
 * drawing come from the same layout. The constructor does the shaping, line breaking and measuring
 * and keeps the resulting PangoLayout; paint() later shows that layout at a given origin. Every
 * layout is made from one process-wide Engine, whose fontconfig setup decides which font file text
 * resolves to. The Engine's mutex is taken for building, painting and releasing a layout and for
 * font lookups.
 */
#include "platform/ui/core/internal/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>

namespace platform {

namespace {

// Used both by matchFile() and by the layouts, so a lookup asks for the same family as the text
// does.
constexpr const char* kFontFamily = "WenQuanYi Micro Hei";

// Our own font configuration: no system folders, so the font file added below is the only one
// any text can resolve to. Fontconfig's usual rule for a family without a bold face (its
// conf.d/90-synthetic.conf) is copied so that bold fonts are emboldened.
constexpr const char* kFontConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
</fontconfig>
)";

// Asks fontconfig which file it would pick for the family in regular or bold weight; the path is
// empty when nothing matches. The caller holds the Engine's lock. Both substitution calls must
// come before the match, as they fill in what the pattern leaves open.
std::filesystem::path matchFile(FcConfig* config, bool bold) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFontFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::filesystem::path file;
  FcChar8* name = nullptr;
  // The string belongs to `match`, so it is copied into `file` before the pattern is destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch)
    file = reinterpret_cast<const char*>(name);
  if (match)
    FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

// One font map and context for the process. Pango's objects are not safe to share between
// threads, so every use holds the lock.
struct Engine {
  std::mutex mutex;
  FcConfig* config = nullptr;
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;

  Engine() {
    config = FcConfigCreate();
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfig), FcTrue);
    const std::string file = TextLayout::fontFile().string();
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
      std::fprintf(
          stderr,
          "platform_ui_core: the font file %s (package fonts-wqy-microhei) is missing; text "
          "is measured and drawn in fontconfig's default font instead\n",
          file.c_str());
      FcConfigDestroy(config);
      // Loads the default configuration with its system fonts, so text still has something to
      // resolve to.
      config = FcInitLoadConfigAndFonts();
    }
    // The FreeType kind of font map is the fontconfig-based one, which the cast on the next line
    // needs in order to accept `config`.
    fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
    // Points are device units at 1x; the renderer scales the whole drawing for 2x and 3x.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72);
    context = pango_font_map_create_context(fontMap);
    // Unhinted metrics and unrounded glyph positions keep the layout the same at every scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

// Kept for the life of the process, like Pango's and fontconfig's own caches: unreferencing the
// font map at exit leaves their entries behind unreachable.
Engine& engine() {
  static Engine* const instance = new Engine;
  return *instance;
}

// The weight is read from the font's name, case-sensitively: a name containing "Bold" counts, one
// containing "bold" does not.
bool isBold(const UIFont& font) {
  return font.fontName().find("Bold") != std::string::npos;
}

// Justified text maps to left because Pango treats justification as a separate switch, which the
// constructor sets; the alignment then places the lines that are not stretched.
PangoAlignment pangoAlignment(NSTextAlignment alignment) {
  switch (alignment) {
    case NSTextAlignment::center:
      return PANGO_ALIGN_CENTER;
    case NSTextAlignment::right:
      return PANGO_ALIGN_RIGHT;
    case NSTextAlignment::left:
    case NSTextAlignment::justified:
    case NSTextAlignment::natural:
      break;
  }
  return PANGO_ALIGN_LEFT;
}

// Pango counts in 1/PANGO_SCALE of a point, with PANGO_SCALE being 1024: 10.5 points become 10752
// units.
int pangoUnits(CGFloat points) {
  return static_cast<int>(std::lround(points * PANGO_SCALE));
}

}  // namespace

// Owns the layout, which stays null for empty text. `width` is the wrapping width in points and is
// meaningful only for a bounded layout.
struct TextLayout::Pango {
  PangoLayout* layout = nullptr;
  CGFloat width = 0;
  Pango() = default;
  Pango(const Pango&) = delete;
  Pango& operator=(const Pango&) = delete;
  ~Pango() {
    if (!layout)
      return;
    // Releasing a layout also touches the font map and context it shares with others, so it needs
    // the lock too.
    std::lock_guard lock(engine().mutex);
    g_object_unref(layout);
  }
};

// Takes no lock and does not use engine(), because the Engine's constructor calls it.
std::filesystem::path TextLayout::fontFile() {
  return KLY_UI_FONT_FILE;
}

// Looks the font up in the configuration the layouts use, so the answer follows the fallback when
// the bundled file could not be added.
std::filesystem::path TextLayout::resolvedFontFile(const UIFont& font) {
  auto& e = engine();
  std::lock_guard lock(e.mutex);
  return matchFile(e.config, isBold(font));
}

TextLayout::TextLayout(std::string_view text, const UIFont& font, CGFloat maxWidth,
                       int numberOfLines, NSTextAlignment alignment)
    : pango_(std::make_unique<Pango>()) {
  if (text.empty())
    return;
  auto& e = engine();
  std::lock_guard lock(e.mutex);
  PangoLayout* layout = pango_layout_new(e.context);
  // From here `pango_` owns the layout and unreferences it in its destructor.
  pango_->layout = layout;
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, kFontFamily);
  // An absolute size is in device units, so the font map's resolution does not scale it.
  pango_font_description_set_absolute_size(description, font.pointSize() * PANGO_SCALE);
  pango_font_description_set_weight(description,
                                    isBold(font) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);

  // An infinite or NaN width means no wrapping, and so does one too large for an int once
  // multiplied by PANGO_SCALE, about 2.1 million points.
  const bool bounded = std::isfinite(maxWidth) && maxWidth < std::numeric_limits<int>::max() /
                                                                 static_cast<CGFloat>(PANGO_SCALE);
  if (bounded) {
    // Pango reads a negative width as no width at all, so it is raised to 0 to keep wrapping on.
    pango_->width = std::max<CGFloat>(0, maxWidth);
    pango_layout_set_width(layout, pangoUnits(pango_->width));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, pangoAlignment(alignment));
    pango_layout_set_justify(layout, alignment == NSTextAlignment::justified);
  }
  if (numberOfLines > 0) {
    // A negative height is a number of lines per paragraph, not a distance, so text with several
    // paragraphs can still exceed the limit in total.
    pango_layout_set_height(layout, -numberOfLines);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }

  // Without a width nothing wraps or ellipsizes, so extra paragraphs are cut here.
  const int lines = pango_layout_get_line_count(layout);
  // For "a\nb\nc" without a width and a limit of 2, Pango reports 3 lines; `lineCount_` becomes 2
  // and `cut_` true.
  lineCount_ = numberOfLines > 0 ? std::min(lines, numberOfLines) : lines;
  PangoRectangle logical{};
  cut_ = lineCount_ < lines;
  if (cut_) {
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int right = 0;
    int bottom = 0;
    // Measures the kept lines only: the furthest right edge among them and the bottom of the last
    // one.
    for (int line = 0; line < lineCount_; ++line) {
      int top = 0;
      pango_layout_iter_get_line_yrange(iter, &top, &bottom);
      PangoRectangle extent{};
      pango_layout_iter_get_line_extents(iter, nullptr, &extent);
      right = std::max(right, extent.x + extent.width);
      pango_layout_iter_next_line(iter);
    }
    pango_layout_iter_free(iter);
    logical = {0, 0, right, bottom};
  } else {
    pango_layout_get_extents(layout, nullptr, &logical);
  }
  const CGFloat width = std::ceil(static_cast<CGFloat>(logical.x + logical.width) / PANGO_SCALE);
  const CGFloat height = std::ceil(static_cast<CGFloat>(logical.height) / PANGO_SCALE);
  // Rounding up may pass the limit, so the width is capped: text 50.3 wide in 50.5 rounds to 51
  // and is reported as 50.5.
  size_ = {bounded ? std::min(width, pango_->width) : width, height};
}

// Defined here because destroying the unique_ptr needs the complete Pango type.
TextLayout::~TextLayout() = default;

void TextLayout::paint(cairo_t* cr, CGPoint origin, const UIColor& color) const {
  if (!pango_->layout)
    return;
  auto& e = engine();
  std::lock_guard lock(e.mutex);
  cairo_save(cr);
  if (cut_) {  // lines past the last kept one, as the extra paragraphs of unwrapped text
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The horizontal range is taken from the current clip, so only the height is restricted and
    // glyphs reaching past the sides stay visible.
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_rectangle(cr, x0, origin.y, x1 - x0, size_.height);
    cairo_clip(cr);
  }
  cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, pango_->layout);
  cairo_restore(cr);
}

}  // namespace platform
