#pragma once

#include <cstdint>
#include <optional>

#include "DajoBase/Models/RawValue.h"

namespace dajo {

// Where a purchase was made. The codes are fixed: they travel to and from the server.
enum class BuyChannel : std::int64_t {
  BUY_WEB = 1,
  BUY_IOS = 2,
  BUY_ANDROID = 3,
  BUY_MP = 4,
};

template <>
std::optional<BuyChannel> fromRawValue<BuyChannel>(std::int64_t code);

}  // namespace dajo
