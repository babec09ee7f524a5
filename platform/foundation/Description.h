#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/foundation/ByteData.h"
#include "platform/foundation/Export.h"

namespace platform {

// Textual descriptions of values, as log messages fill them in for "%@".
//
// describe(value) is the one customisation point: a type gets its description by an overload
// of describe() beside it in its own namespace, found by argument-dependent lookup (NSError,
// CBPeripheral, CBUUID, NSURL ...). Containers describe their elements the same way and print
// property-list style, one element per line, nested elements indented by four blanks, texts
// quoted where needed, a variant as the value it holds:
//
//   {
//       FFF0 = {length = 2, bytes = 0x0aff};
//       name = "two words";
//   }
//
// Absent values (empty optionals, null pointers) describe as "(null)". An object described by
// its identity only gives describeObject(object).

PLATFORM_FOUNDATION_EXPORT std::string describe(std::string_view text);
PLATFORM_FOUNDATION_EXPORT std::string describe(const std::string& text);
PLATFORM_FOUNDATION_EXPORT std::string describe(const char* text);
PLATFORM_FOUNDATION_EXPORT std::string describe(bool value);
PLATFORM_FOUNDATION_EXPORT std::string describe(double value);
PLATFORM_FOUNDATION_EXPORT std::string describe(const ByteData& data);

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
template <typename... Ts>
std::string describe(const std::variant<Ts...>& value);

// The standard description of an object: its class name and its address, as
// "<dajo::MH_VC_WebController: 0x55d0c8a4b2c0>".
PLATFORM_FOUNDATION_EXPORT std::string describeObject(const std::type_info& type,
                                                      const void* address);
template <class T>
std::string describeObject(const T& object) {
  return describeObject(typeid(object), dynamic_cast<const void*>(&object));
}

// `format` with each "%@" replaced by the description of the next value, in order.
template <typename... Values>
std::string formatWithDescriptions(std::string_view format, const Values&... values);

// describe(value) appended to `out`, for lines built in place. A type described on a hot path
// (data, peripherals, characteristics) overloads it beside its describe() and so skips the
// temporary text; any other type is appended through describe().
template <typename T>
void appendDescription(std::string& out, const T& value);
PLATFORM_FOUNDATION_EXPORT void appendDescription(std::string& out, const ByteData& data);
template <typename T>
void appendDescription(std::string& out, const std::optional<T>& value);
template <typename T>
void appendDescription(std::string& out, const std::shared_ptr<T>& value);

// formatWithDescriptions(format, values...) appended to `out`.
template <typename... Values>
void appendWithDescriptions(std::string& out, std::string_view format, const Values&... values);

namespace description_detail {

// A text inside a container is quoted when it is empty or holds anything but letters, digits,
// '_' and '.', so that the blanks and separators of the text stay recognisable.
PLATFORM_FOUNDATION_EXPORT std::string quoteIfNeeded(std::string_view text);

// Indents every line after the first, so that a multi-line element nests inside its container.
PLATFORM_FOUNDATION_EXPORT std::string indentContinuation(const std::string& text);

template <typename T>
std::string element(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return quoteIfNeeded(value);
  } else {
    return indentContinuation(describe(value));
  }
}

template <typename... Ts>
std::string element(const std::variant<Ts...>& value) {
  return std::visit([](const auto& held) { return element(held); }, value);
}

PLATFORM_FOUNDATION_EXPORT std::string fill(std::string_view format,
                                            std::initializer_list<std::string> values);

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

template <typename... Ts>
std::string describe(const std::variant<Ts...>& value) {
  return std::visit([](const auto& held) { return describe(held); }, value);
}

template <typename... Values>
std::string formatWithDescriptions(std::string_view format, const Values&... values) {
  return description_detail::fill(format, {describe(values)...});
}

template <typename T>
void appendDescription(std::string& out, const T& value) {
  out += describe(value);
}

template <typename T>
void appendDescription(std::string& out, const std::optional<T>& value) {
  if (value) {
    appendDescription(out, *value);
  } else {
    out += "(null)";
  }
}

template <typename T>
void appendDescription(std::string& out, const std::shared_ptr<T>& value) {
  if (value) {
    appendDescription(out, *value);
  } else {
    out += "(null)";
  }
}

template <typename... Values>
void appendWithDescriptions(std::string& out, std::string_view format, const Values&... values) {
  std::size_t at = 0;
  const auto next = [&](const auto& value) {
    const std::size_t mark = format.find("%@", at);
    if (mark == std::string_view::npos)
      return;
    out.append(format.substr(at, mark - at));
    appendDescription(out, value);
    at = mark + 2;
  };
  (next(values), ...);
  out.append(format.substr(at));
}

}  // namespace platform
