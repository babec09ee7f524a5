#pragma once

#include <string>

#include "platform/foundation/ByteData.h"

namespace kly::tool {

// The whole file, opened read-only as given; fails with fileError.
platform::ByteData readFileBytes(const std::string& path);

}  // namespace kly::tool
