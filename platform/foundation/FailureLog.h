#pragma once

#include <cstdint>
#include <string_view>

#include "platform/foundation/Export.h"

namespace platform {

// The tail of a source path from its `folder` ("platform/") on, so a log line names
// "platform/store/FileSecretStore.cpp" whatever folder the project was built in.
constexpr const char* pathFromFolder(const char* path, std::string_view folder) {
  const std::string_view whole(path);
  for (auto at = whole.rfind(folder); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : whole.rfind(folder, at - 1)) {
    if (at == 0 || whole[at - 1] == '/') {
      return path + at;
    }
  }
  return path;
}

// Reports a failure that the platform layer cannot hand back to its caller, at error level,
// through spdlog's default logger: the one the app's own logger is bound to, so the line gets
// the app's configuration. The builtins in the defaults name the caller and are literals, which
// outlive an asynchronous console queue.
PLATFORM_FOUNDATION_EXPORT void logFailure(std::string_view message,
                                           const char* function = __builtin_FUNCTION(),
                                           const char* file = __builtin_FILE(),
                                           std::uint_least32_t line = __builtin_LINE());

}  // namespace platform
