/*
 * Writes typed fields into one ordered JSON object that the caller owns and must keep alive. The
 * optional forms settle what an absent value becomes and leave present ones to encode, which holds
 * the check for non-finite numbers. Nested objects are filled through a second container whose
 * longer path serves the error text.
 */
#include "DajoBase/Models/KeyedEncodingContainer.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "DajoBase/Models/EncodingError.h"

namespace dajo {

KeyedEncodingContainer::KeyedEncodingContainer(nlohmann::ordered_json& object,
                                               std::string codingPath)
    : object_(&object), codingPath_(std::move(codingPath)) {
  // Without this, a record that writes no key would come out as null instead of {}. An object that
  // already has keys keeps them, so several writers can add to it in turn.
  if (object.is_null())
    object = nlohmann::ordered_json::object();
}

std::string KeyedEncodingContainer::pathOf(std::string_view key) const {
  return codingPath_.empty() ? std::string(key) : codingPath_ + "." + std::string(key);
}

// Writing a key a second time replaces its value but keeps its first position. A float is widened
// to double without loss, so reading it back gives the same float.
template <class T>
void KeyedEncodingContainer::encode(std::string_view key, const T& value) {
  if constexpr (std::is_floating_point_v<T>) {
    // Written as null it would read back as a missing value.
    if (!std::isfinite(value)) {
      throw EncodingError("Unable to encode " + std::to_string(value) + " for key \"" +
                          pathOf(key) + "\" directly in JSON.");
    }
  }
  (*object_)[std::string(key)] = value;
}

template <class T>
void KeyedEncodingContainer::encodeIfPresent(std::string_view key, const std::optional<T>& value) {
  if (value)
    encode(key, *value);
}

// The counterpart of decodeNullable, which fails when the key is missing; hence the explicit null.
template <class T>
void KeyedEncodingContainer::encodeNullable(std::string_view key, const std::optional<T>& value) {
  if (value) {
    encode(key, *value);
  } else {
    (*object_)[std::string(key)] = nullptr;
  }
}

void KeyedEncodingContainer::encodeNested(
    std::string_view key, const std::function<void(KeyedEncodingContainer&)>& body) {
  // The nested object is built apart and attached only after body returns, so an exception from
  // body leaves the parent without a half-written entry. A body that writes nothing yields {}. The
  // container passed to body points to this local and must not be kept.
  nlohmann::ordered_json nested = nlohmann::ordered_json::object();
  KeyedEncodingContainer container(nested, pathOf(key));
  body(container);
  (*object_)[std::string(key)] = std::move(nested);
}

// The field kinds of the records.
template void KeyedEncodingContainer::encode<std::int64_t>(std::string_view, const std::int64_t&);
template void KeyedEncodingContainer::encode<double>(std::string_view, const double&);
template void KeyedEncodingContainer::encode<float>(std::string_view, const float&);
template void KeyedEncodingContainer::encode<bool>(std::string_view, const bool&);
template void KeyedEncodingContainer::encode<std::string>(std::string_view, const std::string&);
template void KeyedEncodingContainer::encodeIfPresent<std::int64_t>(
    std::string_view, const std::optional<std::int64_t>&);
template void KeyedEncodingContainer::encodeIfPresent<double>(std::string_view,
                                                              const std::optional<double>&);
template void KeyedEncodingContainer::encodeIfPresent<float>(std::string_view,
                                                             const std::optional<float>&);
template void KeyedEncodingContainer::encodeIfPresent<std::string>(
    std::string_view, const std::optional<std::string>&);
// Strings are the only type instantiated for encodeNullable; another T needs a line here to link.
template void KeyedEncodingContainer::encodeNullable<std::string>(
    std::string_view, const std::optional<std::string>&);

}  // namespace dajo
