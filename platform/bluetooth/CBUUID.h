#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bluetooth/Export.h"

namespace platform {

// A Bluetooth identifier. 16- and 32-bit identifiers live inside the Bluetooth base UUID and
// print in their short form ("FFF1"); others print as a full upper-case UUID.
class PLATFORM_BLUETOOTH_EXPORT CBUUID {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // Reads "FFF0", "0000FFF0", or "0000FFF0-0000-1000-8000-00805F9B34FB" (any case).
  // Returns nothing for any other text.
  static std::optional<CBUUID> fromString(std::string_view text);
  // As fromString, for identifiers written in code; throws std::invalid_argument on bad text.
  static CBUUID UUIDWithString(std::string_view text);
  static CBUUID fromBytes(const Bytes& bytes) { return CBUUID(bytes); }

  std::string UUIDString() const;
  const Bytes& data() const { return bytes_; }

  friend auto operator<=>(const CBUUID&, const CBUUID&) = default;

 private:
  explicit CBUUID(const Bytes& bytes) : bytes_(bytes) {}
  Bytes bytes_{};
};

// The description filled in for "%@": the identifier's text.
inline std::string describe(const CBUUID& uuid) {
  return uuid.UUIDString();
}

}  // namespace platform
