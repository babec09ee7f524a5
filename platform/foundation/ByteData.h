#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// An owned sequence of bytes; the stand-in for the platform's immutable data object.
using ByteData = std::vector<std::uint8_t>;

}  // namespace platform
