#pragma once

#include <cstdint>

namespace platform {

// Connection state of a peripheral. The raw values are fixed.
enum class CBPeripheralState : std::int64_t {
  disconnected = 0,
  connecting = 1,
  connected = 2,
  disconnecting = 3,
};

}  // namespace platform
