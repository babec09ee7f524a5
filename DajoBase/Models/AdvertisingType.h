#pragma once

#include <cstdint>
#include <optional>

#include "DajoBase/Models/RawValue.h"

namespace dajo {

// The kind of an advertisement. The codes are fixed: they travel to and from the server.
enum class AdvertisingType : std::int64_t {
  AD_TYPE_INFO = 1,
  AD_TYPE_VIDEO = 2,
  AD_TYPE_EXTADS = 3,
  AD_TYPE_Mall_Collections = 11,
  AD_TYPE_Mall_Products = 12,
};

template <>
std::optional<AdvertisingType> fromRawValue<AdvertisingType>(std::int64_t code);

}  // namespace dajo
