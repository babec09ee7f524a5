#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/ByteData.h"
#include "platform/foundation/NSError.h"

namespace platform {

// Textual descriptions of values, as log messages fill them in for "%@".
//
// describe(value) is the customisation point: a type gets its description by an overload of
// describe() in its own namespace, found by argument-dependent lookup. Containers describe
// their elements the same way and print property-list style, one element per line, nested
// elements indented by four blanks:
//
//   {
//       FFF0 = {length = 2, bytes = 0x0aff};
//       name = "two words";
//   }
//
// Absent values (empty optionals, null pointers) describe as "(null)".

std::string describe(std::string_view text);
std::string describe(const std::string& text);
std::string describe(const char* text);
std::string describe(bool value);
std::string describe(double value);
std::string describe(const ByteData& data);
// The same appended to `out`, for text built in place.
void appendDescription(std::string& out, const ByteData& data);
std::string describe(const NSError& error);

template <typename T>
requires std::is_integral_v<T> std::string describe(T value) {
  return std::to_string(value);
}

template <typename T>
std::string describe(const std::vector<T>& values);
template <typename K, typename V, typename C, typename A>
std::string describe(const std::map<K, V, C, A>& values);
template <typename T>
std::string describe(const std::optional<T>& value);
template <typename T>
std::string describe(const std::shared_ptr<T>& value);

namespace description_detail {

// A text inside a container is quoted when it is empty or holds anything but letters, digits,
// '_' and '.', so that the blanks and separators of the text stay recognisable.
std::string quoteIfNeeded(std::string_view text);

// Indents every line after the first, so that a multi-line element nests inside its container.
std::string indentContinuation(const std::string& text);

template <typename T>
std::string element(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return quoteIfNeeded(value);
  } else {
    return indentContinuation(describe(value));
  }
}

}  // namespace description_detail

template <typename T>
std::string describe(const std::vector<T>& values) {
  std::string text = "(";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += "\n    ";
    text += description_detail::element(values[i]);
    if (i + 1 < values.size())
      text += ',';
  }
  text += "\n)";
  return text;
}

template <typename K, typename V, typename C, typename A>
std::string describe(const std::map<K, V, C, A>& values) {
  std::string text = "{";
  for (const auto& [key, value] : values) {
    text += "\n    ";
    text += description_detail::element(key);
    text += " = ";
    text += description_detail::element(value);
    text += ';';
  }
  text += "\n}";
  return text;
}

template <typename T>
std::string describe(const std::optional<T>& value) {
  return value ? describe(*value) : std::string("(null)");
}

template <typename T>
std::string describe(const std::shared_ptr<T>& value) {
  return value ? describe(*value) : std::string("(null)");
}

}  // namespace platform
