#pragma once

#include <string_view>

#include "platform/ui/core/CGSize.h"
#include "platform/ui/core/Export.h"
#include "platform/ui/core/UIFont.h"

namespace platform {

// The size `text` takes in `font`, wrapped to `maxWidth` on at most `numberOfLines` lines (0:
// as many as needed), as the renderer paints it (see TextLayout).
PLATFORM_UI_CORE_EXPORT CGSize textSize(std::string_view text, const UIFont& font, CGFloat maxWidth,
                                        int numberOfLines);

}  // namespace platform
