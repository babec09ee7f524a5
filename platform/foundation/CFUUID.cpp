/*
 * Makes, reads and prints 16-byte UUIDs. Random bytes become an identifier once two fixed fields
 * are stamped over them. Parsing strips one optional wrapper, settles the layout by length alone,
 * then walks the digits in pairs. Printing puts hyphens before the same byte indexes at which
 * parsing expects them, so printed text reads back as an equal value.
 */
#include "platform/foundation/CFUUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>

namespace platform {

namespace {

std::optional<std::uint8_t> hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint8_t>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<std::uint8_t>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<std::uint8_t>(c - 'A' + 10);
  }
  return std::nullopt;
}

// Only the text is folded to lower case, so the prefix must be passed in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

CFUUID CFUUID::create() {
  CFUUID uuid;
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what is already filled.
  while (filled < uuid.bytes_.size()) {
    const ssize_t n = getrandom(uuid.bytes_.data() + filled, uuid.bytes_.size() - filled, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      throw std::runtime_error("no secure random source");
    }
    filled += static_cast<std::size_t>(n);
  }
  uuid.bytes_[6] = static_cast<std::uint8_t>((uuid.bytes_[6] & 0x0F) | 0x40);  // version 4
  uuid.bytes_[8] = static_cast<std::uint8_t>((uuid.bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

std::optional<CFUUID> CFUUID::fromString(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  if (startsWithIgnoringCase(text, kUrn)) {
    text.remove_prefix(kUrn.size());
    // After the URN prefix, 32 bare digits or braces are refused.
    if (text.size() != 36) {
      return std::nullopt;
    }
  } else if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, text.size() - 2);
  }
  const bool hyphenated = text.size() == 36;
  if (!hyphenated && text.size() != 32) {
    return std::nullopt;
  }
  CFUUID uuid;
  std::size_t at = 0;
  for (std::size_t i = 0; i < uuid.bytes_.size(); ++i) {
    // The index moves past a hyphen only in the hyphenated form. Bytes 4, 6, 8 and 10 expect one
    // at text positions 8, 13, 18 and 23, so either form is consumed exactly to its end.
    if (hyphenated && (i == 4 || i == 6 || i == 8 || i == 10) && text[at++] != '-') {
      return std::nullopt;
    }
    const auto high = hexDigit(text[at++]);
    const auto low = hexDigit(text[at++]);
    if (!high || !low) {
      return std::nullopt;
    }
    uuid.bytes_[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return uuid;
}

std::string CFUUID::string() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text += '-';
    }
    text += kHex[bytes_[i] >> 4];
    text += kHex[bytes_[i] & 0x0F];
  }
  return text;
}

}  // namespace platform
