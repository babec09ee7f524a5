#include "DajoBase/Models/KeyedDecodingContainer.h"

#include <utility>

#include "DajoBase/Models/DecodingError.h"
#include "DajoBase/Models/JsonKind.h"

namespace dajo {

namespace {

using Kind = DecodingError::Kind;

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::number_float:
      return "a floating-point number";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "an integer";
    default:
      return "null";
  }
}

// " for key \"a.b\"", or nothing for the document itself.
std::string forKey(const std::string& path) {
  return path.empty() ? std::string() : " for key \"" + path + "\"";
}

}  // namespace

KeyedDecodingContainer::KeyedDecodingContainer(const nlohmann::json& document,
                                               std::string codingPath)
    : object_(&document), codingPath_(std::move(codingPath)) {
  if (!document.is_object()) {
    throw DecodingError(Kind::typeMismatch, codingPath_,
                        "Expected to decode a JSON object" + forKey(codingPath_) + " but found " +
                            describe(document) + " instead.");
  }
}

const nlohmann::json* KeyedDecodingContainer::find(std::string_view key) const {
  const auto found = object_->find(key);
  return found == object_->end() ? nullptr : &*found;
}

std::string KeyedDecodingContainer::pathOf(std::string_view key) const {
  return codingPath_.empty() ? std::string(key) : codingPath_ + "." + std::string(key);
}

template <class T>
T KeyedDecodingContainer::read(std::string_view key, const nlohmann::json& value) const {
  const std::string path = pathOf(key);
  const std::string kind(JsonKind<T>::name);
  if (value.is_null()) {
    throw DecodingError(Kind::valueNotFound, path,
                        "Expected " + kind + " value" + forKey(path) + " but found null instead.");
  }
  if (!JsonKind<T>::matches(value)) {
    throw DecodingError(Kind::typeMismatch, path,
                        "Expected to decode " + kind + forKey(path) + " but found " +
                            describe(value) + " instead.");
  }
  auto result = JsonKind<T>::read(value);
  if (!result) {
    throw DecodingError(Kind::dataCorrupted, path,
                        "Parsed JSON number <" + value.dump() + ">" + forKey(path) +
                            " does not fit in " + kind + ".");
  }
  return *std::move(result);
}

template <class T>
T KeyedDecodingContainer::decode(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) {
    const std::string path = pathOf(key);
    throw DecodingError(Kind::keyNotFound, path, "No value associated with key \"" + path + "\".");
  }
  return read<T>(key, *value);
}

template <class T>
std::optional<T> KeyedDecodingContainer::decodeIfPresent(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null())
    return std::nullopt;
  return read<T>(key, *value);
}

template <class T>
std::optional<T> KeyedDecodingContainer::decodeNullable(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value != nullptr && value->is_null())
    return std::nullopt;
  return decode<T>(key);
}

std::optional<KeyedDecodingContainer> KeyedDecodingContainer::nestedContainerIfPresent(
    std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null())
    return std::nullopt;
  return KeyedDecodingContainer(*value, pathOf(key));
}

// The field kinds of the records.
template std::int64_t KeyedDecodingContainer::decode<std::int64_t>(std::string_view) const;
template std::optional<std::int64_t> KeyedDecodingContainer::decodeIfPresent<std::int64_t>(
    std::string_view) const;
template std::optional<std::int64_t> KeyedDecodingContainer::decodeNullable<std::int64_t>(
    std::string_view) const;
template double KeyedDecodingContainer::decode<double>(std::string_view) const;
template std::optional<double> KeyedDecodingContainer::decodeIfPresent<double>(
    std::string_view) const;
template std::optional<double> KeyedDecodingContainer::decodeNullable<double>(
    std::string_view) const;
template float KeyedDecodingContainer::decode<float>(std::string_view) const;
template std::optional<float> KeyedDecodingContainer::decodeIfPresent<float>(
    std::string_view) const;
template std::optional<float> KeyedDecodingContainer::decodeNullable<float>(std::string_view) const;
template bool KeyedDecodingContainer::decode<bool>(std::string_view) const;
template std::optional<bool> KeyedDecodingContainer::decodeIfPresent<bool>(std::string_view) const;
template std::optional<bool> KeyedDecodingContainer::decodeNullable<bool>(std::string_view) const;
template std::string KeyedDecodingContainer::decode<std::string>(std::string_view) const;
template std::optional<std::string> KeyedDecodingContainer::decodeIfPresent<std::string>(
    std::string_view) const;
template std::optional<std::string> KeyedDecodingContainer::decodeNullable<std::string>(
    std::string_view) const;

}  // namespace dajo
