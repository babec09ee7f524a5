#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace bleemu {

// A device address as the Bluetooth protocols carry it: six bytes, least significant first.
struct DeviceAddress {
  std::array<std::uint8_t, 6> bytes{};

  // The address the simulated radio's peripheral with that identifier answers to: the last
  // twelve hexadecimal digits of the identifier, so "...-0000000726A0" is 00:00:00:07:26:A0,
  // the address the fake BlueZ daemon gives it too.
  static DeviceAddress ofIdentifier(const std::string& identifier);
  // "C0:FF:EE:00:00:01"; nothing for any other text.
  static std::optional<DeviceAddress> ofText(const std::string& text);

  friend auto operator<=>(const DeviceAddress&, const DeviceAddress&) = default;
};

}  // namespace bleemu
