#pragma once

#include "platform/ui/core/Export.h"

namespace platform {

// A press of a physical button, such as a remote's or a keyboard's.
struct PLATFORM_UI_CORE_EXPORT UIPress {
  enum class Type { upArrow, downArrow, leftArrow, rightArrow, select, menu, playPause };
  Type type = Type::select;
};

}  // namespace platform
