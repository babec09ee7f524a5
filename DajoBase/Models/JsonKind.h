#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace dajo {

// Which JSON values count as each field kind. The strict keyed decoding and the lenient mappings
// share these rules, so a value one accepts the other accepts too.
//
//   Int, Int64 (std::int64_t)  a JSON integer, that is a number written without fraction or
//                              exponent, within the signed 64-bit range. 12.0, 1e3, "12" and true
//                              are not integers. 2^63 and above is an integer that does not fit;
//                              a literal beyond 2^64 parses as a float and is no integer at all.
//   Double (double)            any JSON number; an integer becomes the nearest double.
//   Float (float)              any JSON number of magnitude at most FLT_MAX, rounded to the
//                              nearest float. 1e39 is a number that does not fit.
//   Bool (bool)                true or false; 0 and 1 are numbers, not booleans.
//   String (std::string)       a JSON string.
//
// nlohmann's own get<T>() is not used for these tests: it converts 12.9 to 12 and true to 1 and
// wraps out-of-range integers without a word.
template <class T>
struct JsonKind;

template <>
struct JsonKind<std::int64_t> {
  static constexpr std::string_view name = "Int";
  static bool matches(const nlohmann::json& value) { return value.is_number_integer(); }
  static std::optional<std::int64_t> read(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
      }
      return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
      return value.get<std::int64_t>();
    return std::nullopt;
  }
};

template <>
struct JsonKind<double> {
  static constexpr std::string_view name = "Double";
  static bool matches(const nlohmann::json& value) { return value.is_number(); }
  static std::optional<double> read(const nlohmann::json& value) {
    if (!value.is_number())
      return std::nullopt;
    const auto number = value.get<double>();
    // Parsed JSON is always finite; a value built in code may not be.
    if (!std::isfinite(number))
      return std::nullopt;
    return number;
  }
};

template <>
struct JsonKind<float> {
  static constexpr std::string_view name = "Float";
  static bool matches(const nlohmann::json& value) { return value.is_number(); }
  static std::optional<float> read(const nlohmann::json& value) {
    const auto number = JsonKind<double>::read(value);
    if (!number || std::fabs(*number) > FLT_MAX)
      return std::nullopt;
    return static_cast<float>(*number);
  }
};

template <>
struct JsonKind<bool> {
  static constexpr std::string_view name = "Bool";
  static bool matches(const nlohmann::json& value) { return value.is_boolean(); }
  static std::optional<bool> read(const nlohmann::json& value) {
    if (!value.is_boolean())
      return std::nullopt;
    return value.get<bool>();
  }
};

template <>
struct JsonKind<std::string> {
  static constexpr std::string_view name = "String";
  static bool matches(const nlohmann::json& value) { return value.is_string(); }
  static std::optional<std::string> read(const nlohmann::json& value) {
    if (!value.is_string())
      return std::nullopt;
    return value.get<std::string>();
  }
};

// The value under `key` when `object` is a JSON object holding one of kind T there that fits;
// absent otherwise (missing key, null, another kind, out of range, or `object` no object).
template <class T>
std::optional<T> usableValue(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object())
    return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end())
    return std::nullopt;
  return JsonKind<T>::read(*found);
}

}  // namespace dajo
