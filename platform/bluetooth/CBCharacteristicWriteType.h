#pragma once

#include <cstdint>

namespace platform {

// Kind of a characteristic write. The raw values are fixed.
enum class CBCharacteristicWriteType : std::int64_t {
  withResponse = 0,  // confirmed by one write report
  withoutResponse = 1,
};

}  // namespace platform
