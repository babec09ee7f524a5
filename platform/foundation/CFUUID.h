#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Export.h"

namespace platform {

// A universally unique identifier, the stand-in for the platform's UUID facility.
class PLATFORM_FOUNDATION_EXPORT CFUUID {
 public:
  // A new random (version 4) identifier from the system's secure random source.
  static CFUUID create();

  // Reads the text forms of a UUID, in either case: 8-4-4-4-12 digits with hyphens, the 32
  // digits alone, either of them in braces, and "urn:uuid:" before the hyphenated form.
  // Absent for any other text.
  static std::optional<CFUUID> fromString(std::string_view text);

  // The standard text form: 36 characters, upper-case hexadecimal digits in groups of
  // 8-4-4-4-12 separated by hyphens.
  std::string string() const;

  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const CFUUID&, const CFUUID&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace platform
