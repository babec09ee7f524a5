#pragma once

#include <cstdint>

namespace platform {

// Adapter state, as a central or peripheral manager reports it. The raw values are fixed.
enum class CBManagerState : std::int64_t {
  unknown = 0,
  resetting = 1,
  unsupported = 2,
  unauthorized = 3,
  poweredOff = 4,
  poweredOn = 5,
};

}  // namespace platform
