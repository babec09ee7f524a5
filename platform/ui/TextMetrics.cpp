/*
 * Measures wrapped text without drawing it. The UTF-8 text is first decoded to code points, so
 * that widths count characters and not bytes. A greedy pass then keeps a running width for each
 * line, and the result comes from the widest kept line and the number of lines.
 */
#include "platform/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Code points of UTF-8 text; a malformed byte counts as one narrow character.
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> result;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) {
      result.push_back(U'?');
      ++i;
      continue;
    }
    // The shift keeps only the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    result.push_back(point);
    i += length;
  }
  return result;
}

bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

CGSize textSize(std::string_view text, const UIFont& font, CGFloat maxWidth, int numberOfLines) {
  const CGFloat size = font.pointSize();
  auto widthOf = [size](char32_t c) { return isWide(c) ? size : size / 2; };
  const std::vector<char32_t> points = codePoints(text);
  if (points.empty())
    return {0, 0};

  // Starts with one open line, so a newline at the end of the text adds an empty line that counts
  // in the height.
  std::vector<CGFloat> lines{0};
  auto newLine = [&] { lines.push_back(0); };
  std::size_t i = 0;
  while (i < points.size()) {
    if (points[i] == U'\n') {
      newLine();
      ++i;
      continue;
    }
    // One word with the gap before it; wide characters break anywhere.
    std::size_t end = i + 1;
    // A space or a wide character is a run of its own; other narrow characters run on to the next
    // space, newline or wide character.
    if (!isWide(points[i]) && points[i] != U' ') {
      while (end < points.size() && points[end] != U' ' && points[end] != U'\n' &&
             !isWide(points[end])) {
        ++end;
      }
    }
    CGFloat word = 0;
    for (std::size_t k = i; k < end; ++k)
      word += widthOf(points[k]);
    // The check for a non-empty line keeps an overlong word from leaving a blank line before it.
    // At size 10 and width 30, "abcd efgh" fills 20 + 5, then 20 more would pass 30, so the result
    // is 25 x 24.
    if (lines.back() > 0 && lines.back() + word > maxWidth) {
      newLine();
      if (points[i] == U' ') {  // a gap at the break is dropped
        ++i;
        continue;
      }
    }
    if (word > maxWidth) {  // too long for any line: break inside it
      for (std::size_t k = i; k < end; ++k) {
        if (lines.back() > 0 && lines.back() + widthOf(points[k]) > maxWidth)
          newLine();
        lines.back() += widthOf(points[k]);
      }
    } else {
      lines.back() += word;
    }
    i = end;
  }
  if (numberOfLines > 0 && lines.size() > static_cast<std::size_t>(numberOfLines)) {
    lines.resize(static_cast<std::size_t>(numberOfLines));
  }
  // Taken after the cut, so dropped lines do not widen the result. The clamp matters when a single
  // character is wider than `maxWidth`.
  const CGFloat widest = *std::max_element(lines.begin(), lines.end());
  return {std::min(widest, maxWidth), static_cast<CGFloat>(lines.size()) * std::round(size * 1.2)};
}

}  // namespace platform
