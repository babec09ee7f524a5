#pragma once

#include <optional>
#include <string_view>

#include "DajoKit/Export.h"
#include "platform/ui/core/UIColor.h"

namespace dajokit {

// `red`, `green` and `blue` on 0 to 255, `alpha` on 0 to 1.
DAJOKIT_EXPORT platform::UIColor colorWithRGBA(platform::CGFloat red, platform::CGFloat green,
                                               platform::CGFloat blue, platform::CGFloat alpha);

// "#RRGGBB" (hex digits of either case) with `alpha` on 0 to 1; absent for any other text.
DAJOKIT_EXPORT std::optional<platform::UIColor> colorWithHexString(std::string_view hexString,
                                                                   platform::CGFloat alpha);

}  // namespace dajokit
