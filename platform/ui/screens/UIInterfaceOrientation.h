#pragma once

#include <cstdint>

namespace platform {

enum class UIInterfaceOrientation : std::int64_t {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeRight = 3,
  landscapeLeft = 4,
};

// Bit i stands for the orientation of value i.
enum class UIInterfaceOrientationMask : std::uint64_t {
  portrait = 1 << 1,
  portraitUpsideDown = 1 << 2,
  landscapeRight = 1 << 3,
  landscapeLeft = 1 << 4,
  landscape = landscapeLeft | landscapeRight,
  all = portrait | portraitUpsideDown | landscape,
  allButUpsideDown = portrait | landscape,
};

}  // namespace platform
