#pragma once

#include <string_view>

#include "platform/ui/CGSize.h"
#include "platform/ui/UIFont.h"

namespace platform {

// The size `text` takes in `font`, wrapped at word gaps (or inside a word too long for a line)
// to `maxWidth`, on at most `numberOfLines` lines (0: as many as needed). Without glyph data a
// fixed metric stands in: half the point size per narrow character, the full size per wide
// (East Asian) one, lines 1.2 times the point size.
CGSize textSize(std::string_view text, const UIFont& font, CGFloat maxWidth, int numberOfLines);

}  // namespace platform
