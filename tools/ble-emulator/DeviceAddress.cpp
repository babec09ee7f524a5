/*
 * Builds addresses from identifiers leniently and from colon-separated text strictly, both through
 * one digit parser that returns -1 for anything not hexadecimal.
 */
#include "tools/ble-emulator/DeviceAddress.h"

#include <cctype>

namespace bleemu {

namespace {

int hexValue(char c) {
  if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
    return c - '0';
  }
  const int lower = std::tolower(static_cast<unsigned char>(c));
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

}  // namespace

DeviceAddress DeviceAddress::ofIdentifier(const std::string& identifier) {
  DeviceAddress address;
  std::size_t nibble = 0;
  for (auto it = identifier.rbegin(); it != identifier.rend() && nibble < 12; ++it) {
    const int value = hexValue(*it);
    if (value < 0) {
      continue;
    }
    // Read backwards, the low digit comes first: for a trailing "A0", 0 fills the low half of
    // bytes[0], then A adds 0xA0.
    address.bytes[nibble / 2] |= static_cast<std::uint8_t>(nibble % 2 == 0 ? value : value << 4);
    ++nibble;
  }
  // With fewer than twelve digits, the upper bytes stay zero.
  return address;
}

std::optional<DeviceAddress> DeviceAddress::ofText(const std::string& text) {
  DeviceAddress address;
  if (text.size() != 17) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < 6; ++i) {
    const int high = hexValue(text[i * 3]);
    const int low = hexValue(text[i * 3 + 1]);
    if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':')) {
      return std::nullopt;
    }
    // Text starts with the most significant byte, so pair 0 lands in bytes[5].
    address.bytes[5 - i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return address;
}

}  // namespace bleemu
