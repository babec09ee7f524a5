#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/ui/core/CGRect.h"
#include "platform/ui/core/Export.h"
#include "platform/ui/core/NSTextAlignment.h"
#include "platform/ui/core/UIColor.h"
#include "platform/ui/core/UIFont.h"

// Cairo's own name for its context, declared as cairo.h does.
using cairo_t = struct _cairo;  // NOLINT(bugprone-reserved-identifier)

namespace platform {

// Text laid out by Pango in the one font every view uses, so that what is measured is what is
// painted. Lines wrap at word gaps, or inside a word too long for a line, to `maxWidth`; at
// most `numberOfLines` lines are kept (0: all), the last one ending in an ellipsis when text is
// cut. Sizes are in points and rounded up to whole points. Safe to use from any thread.
class PLATFORM_UI_CORE_EXPORT TextLayout {
 public:
  // The font file all text is set in, whatever family a view asks for; sizes map onto it
  // directly and bold weights are emboldened.
  static std::filesystem::path fontFile();
  // The file Pango chose for `font`; the font file above unless it is missing.
  static std::filesystem::path resolvedFontFile(const UIFont& font);

  TextLayout(std::string_view text, const UIFont& font, CGFloat maxWidth, int numberOfLines,
             NSTextAlignment alignment = NSTextAlignment::natural);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  CGSize size() const { return size_; }
  int lineCount() const { return lineCount_; }

  // Paints the text with its top-left corner at `origin`, aligned within `maxWidth`.
  void paint(cairo_t* cr, CGPoint origin, const UIColor& color) const;

 private:
  struct Pango;
  std::unique_ptr<Pango> pango_;
  CGSize size_;
  int lineCount_ = 0;
  bool cut_ = false;
};

}  // namespace platform
