#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/web/Export.h"

namespace platform {

// A value passed in a change record: a number or a text.
using NSKeyValue = std::variant<double, std::string>;

enum class NSKeyValueObservingOptions : std::uint32_t {
  none = 0,
  newValue = 1 << 0,
  oldValue = 1 << 1,
};

constexpr NSKeyValueObservingOptions operator|(NSKeyValueObservingOptions a,
                                               NSKeyValueObservingOptions b) {
  return static_cast<NSKeyValueObservingOptions>(static_cast<std::uint32_t>(a) |
                                                 static_cast<std::uint32_t>(b));
}

constexpr bool contains(NSKeyValueObservingOptions options, NSKeyValueObservingOptions flag) {
  return (static_cast<std::uint32_t>(options) & static_cast<std::uint32_t>(flag)) != 0;
}

// What changed in an observed property, as the observation's options asked for it.
struct PLATFORM_WEB_EXPORT NSKeyValueChange {
  std::optional<NSKeyValue> newValue;
  std::optional<NSKeyValue> oldValue;
};

// Told when an observed property of an object changes. `context` is the tag the observation
// was added with, so one observer can tell its observations apart.
class PLATFORM_WEB_EXPORT NSKeyValueObserver {
 public:
  virtual ~NSKeyValueObserver() = default;

  virtual void observeValue(const std::optional<std::string>& /*keyPath*/, const void* /*object*/,
                            const std::optional<NSKeyValueChange>& /*change*/,
                            const void* /*context*/) {}
};

}  // namespace platform
