/*
 * Makes colours from components on 0 to 255 or from hex text. The text is checked in full first,
 * then its three parsed components go through colorWithRGBA.
 */
#include <algorithm>
#include <cctype>
#include <charconv>

#include "DajoKit/UIColor+Hex.h"

namespace dajokit {

platform::UIColor colorWithRGBA(platform::CGFloat red, platform::CGFloat green,
                                platform::CGFloat blue, platform::CGFloat alpha) {
  // Only the three colour components are scaled, and nothing is clamped: 255 becomes 1.0, while
  // alpha passes through as given.
  return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

std::optional<platform::UIColor> colorWithHexString(std::string_view hexString,
                                                    platform::CGFloat alpha) {
  if (hexString.size() != 7 || hexString.front() != '#')
    return std::nullopt;
  // from_chars would take a sign.
  if (!std::all_of(hexString.begin() + 1, hexString.end(),
                   [](unsigned char ch) { return std::isxdigit(ch) != 0; })) {
    return std::nullopt;
  }
  int components[3] = {};
  for (int i = 0; i < 3; ++i) {
    // Skips the '#' and takes two digits a round: "#FF8000" yields 255, 128 and 0.
    const char* first = hexString.data() + 1 + 2 * i;
    const auto [end, error] = std::from_chars(first, first + 2, components[i], 16);
    if (error != std::errc() || end != first + 2)
      return std::nullopt;
  }
  return colorWithRGBA(components[0], components[1], components[2], alpha);
}

}  // namespace dajokit
