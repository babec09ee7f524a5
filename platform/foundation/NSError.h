#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/foundation/Export.h"

namespace platform {

// User-info key under which an error keeps its message text.
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";

// An error value: a domain text, an integer code and a map of extra texts.
struct PLATFORM_FOUNDATION_EXPORT NSError {
  std::string domain;
  std::int64_t code = 0;
  std::map<std::string, std::string> userInfo;

  // An error whose message is kept under NSUnderlyingErrorKey.
  static NSError make(std::string domain, std::int64_t code, std::string message);

  // The text under NSUnderlyingErrorKey, or "" when there is none.
  std::string message() const;

  friend bool operator==(const NSError&, const NSError&) = default;
};

// "domain (code): message", for logs and tools.
PLATFORM_FOUNDATION_EXPORT std::string describe(const NSError& error);

}  // namespace platform
