#pragma once

#include <cstdint>
#include <optional>

#include "DajoBase/Models/RawValue.h"

namespace dajo {

// The status of an item. The codes are fixed: they travel to and from the server.
enum class ModStatus : std::int64_t {
  STATUS_NORMAL = 1,
  STATUS_DELETED = 2,
  STATUS_FORBIDDEN = 3,
  STATUS_REVIEW = 4,
  STATUS_REJECTED = 5,
};

template <>
std::optional<ModStatus> fromRawValue<ModStatus>(std::int64_t code);

}  // namespace dajo
