#pragma once

#include <cstdint>

namespace platform {

// The platform's signed integer for counts, indexes and numbers of things.
using NSInteger = std::int64_t;

}  // namespace platform
