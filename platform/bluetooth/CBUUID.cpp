/*
 * Converts Bluetooth identifiers between text and 16 bytes. Short forms are widened into the base
 * UUID on reading, so "FFF0" and its full spelling compare equal, and printing shortens them
 * again.
 */
#include "platform/bluetooth/CBUUID.h"

#include <stdexcept>

namespace platform {

namespace {

// 0000xxxx-0000-1000-8000-00805F9B34FB
constexpr CBUUID::Bytes kBaseUuid = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

std::optional<CBUUID> CBUUID::fromString(std::string_view text) {
  std::string hex;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-') {
      // Dashes only where a full UUID has them.
      if (text.size() != 36 || (i != 8 && i != 13 && i != 18 && i != 23))
        return std::nullopt;
      continue;
    }
    if (hexValue(c) < 0)
      return std::nullopt;
    hex.push_back(c);
  }
  // A short form replaces only the first four bytes of the base: "FFF0" gives the value 0x0000FFF0
  // and so the bytes 00 00 FF F0.
  Bytes bytes = kBaseUuid;
  if (hex.size() == 4 || hex.size() == 8) {
    std::uint32_t value = 0;
    for (char c : hex)
      value = value * 16 + static_cast<std::uint32_t>(hexValue(c));
    for (std::size_t i = 0; i < 4; ++i) {
      bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
  } else if (hex.size() == 32 && (text.size() == 32 || text.size() == 36)) {
    for (std::size_t i = 0; i < 16; ++i) {
      bytes[i] = static_cast<std::uint8_t>(hexValue(hex[2 * i]) * 16 + hexValue(hex[2 * i + 1]));
    }
  } else {
    return std::nullopt;
  }
  return CBUUID(bytes);
}

CBUUID CBUUID::UUIDWithString(std::string_view text) {
  if (auto uuid = fromString(text))
    return *uuid;
  throw std::invalid_argument("not a Bluetooth identifier: " + std::string(text));
}

std::string CBUUID::UUIDString() const {
  // Bytes 4 to 15 alone decide whether a short form exists.
  const bool inBase = std::equal(bytes_.begin() + 4, bytes_.end(), kBaseUuid.begin() + 4);
  std::size_t first = 0;
  std::size_t last = 16;
  if (inBase) {
    // 0000FFF0 prints as "FFF0", while 1234FFF0 needs all eight digits.
    first = (bytes_[0] == 0 && bytes_[1] == 0) ? 2 : 0;
    last = 4;
  }
  std::string text;
  for (std::size_t i = first; i < last; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
    if (!inBase && (i == 4 || i == 6 || i == 8 || i == 10))
      text.push_back('-');
    text.push_back(kDigits[bytes_[i] >> 4]);
    text.push_back(kDigits[bytes_[i] & 0x0F]);
  }
  return text;
}

}  // namespace platform
