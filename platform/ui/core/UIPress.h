#pragma once

namespace platform {

// A press of a physical button, such as a remote's or a keyboard's.
struct UIPress {
  enum class Type { upArrow, downArrow, leftArrow, rightArrow, select, menu, playPause };
  Type type = Type::select;
};

}  // namespace platform
