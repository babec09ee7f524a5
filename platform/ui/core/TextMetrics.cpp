/*
 * Measures text by building a temporary layout and keeping nothing of it but its size.
 */
#include "platform/ui/core/TextMetrics.h"

#include "platform/ui/core/internal/TextLayout.h"

namespace platform {

CGSize textSize(std::string_view text, const UIFont& font, CGFloat maxWidth, int numberOfLines) {
  return TextLayout(text, font, maxWidth, numberOfLines).size();
}

}  // namespace platform
