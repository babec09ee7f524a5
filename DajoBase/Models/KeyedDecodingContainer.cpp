/*
 * Reads typed fields out of one JSON object, either throwing on failure or reporting it by result.
 * The throwing and the try forms both look a key up with find and pass the value to readInto,
 * which tests null, then kind, then range, so they agree on what a failure is. Only read turns a
 * failure into text; the try forms build neither path nor message. Nested containers point into
 * the same document and carry the path and the source text along, so a reason raised deep inside
 * still names its key from the root.
 */
#include "DajoBase/Models/KeyedDecodingContainer.h"

#include <utility>

#include "DajoBase/Models/DecodingError.h"
#include "DajoBase/Models/JsonKind.h"
#include "DajoBase/Models/JsonValueOffset.h"

namespace dajo {

namespace {

using Kind = DecodingError::Kind;

// Names the kind of a value but never its content, so the result can go into a reason that may be
// logged. Signed and unsigned integers share a name because the parser chooses between them by
// sign alone.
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
    // Reached when the document handed to the constructor is null; for a null field, read reports
    // valueNotFound without calling this.
    default:
      return "null";
  }
}

// " for key \"a.b\"", or nothing for the document itself.
std::string forKey(const std::string& path) {
  return path.empty() ? std::string() : " for key \"" + path + "\"";
}

// Reads `value` as T into `out`; the kind of failure, or none. Builds no text.
template <class T>
std::optional<Kind> readInto(const nlohmann::json& value, T& out) {
  // Null has to be tested first: it matches no JsonKind, so it would otherwise be reported as
  // typeMismatch.
  if (value.is_null())
    return Kind::valueNotFound;
  if (!JsonKind<T>::matches(value))
    return Kind::typeMismatch;
  // A value of the right kind may still not fit. For Int, 2^63 passes matches but read gives
  // nothing, so it ends as dataCorrupted, while 12.5 has already stopped above as typeMismatch.
  auto result = JsonKind<T>::read(value);
  if (!result)
    return Kind::dataCorrupted;
  // The target is assigned only on success; moving out of the optional spares strings a copy.
  out = *std::move(result);
  return std::nullopt;
}

}  // namespace

KeyedDecodingContainer::KeyedDecodingContainer(const nlohmann::json& document,
                                               std::string codingPath, std::string_view source)
    : object_(&document), codingPath_(std::move(codingPath)), source_(source) {
  // Without this check an array or a number would pass here, and each lookup would then report a
  // missing key instead of the wrong kind. The message uses codingPath_ because the parameter has
  // already been moved from.
  if (!document.is_object()) {
    throw DecodingError(Kind::typeMismatch, codingPath_,
                        "Expected to decode a JSON object" + forKey(codingPath_) + " but found " +
                            describe(document) + " instead.");
  }
}

// A null pointer means the key is missing. A key that holds JSON null gives a real pointer to a
// null value, and callers rely on that difference. The pointer leads into the caller's document,
// not to a copy.
const nlohmann::json* KeyedDecodingContainer::find(std::string_view key) const {
  const auto found = object_->find(key);
  return found == object_->end() ? nullptr : &*found;
}

// With codingPath_ "follow" and key "followed" this gives "follow.followed"; at the root it is the
// key alone. jsonValueOffset splits the same text at its dots again.
std::string KeyedDecodingContainer::pathOf(std::string_view key) const {
  return codingPath_.empty() ? std::string(key) : codingPath_ + "." + std::string(key);
}

// Never returns, so decode and decodeNullable may dereference their pointer right after the check
// that calls it.
void KeyedDecodingContainer::throwKeyNotFound(std::string_view key) const {
  const std::string path = pathOf(key);
  throw DecodingError(Kind::keyNotFound, path, "No value associated with key \"" + path + "\".");
}

// Turns the failure kind from readInto into a DecodingError. Path and type name are put together
// only after a failure, so a successful read pays nothing for them.
template <class T>
T KeyedDecodingContainer::read(std::string_view key, const nlohmann::json& value) const {
  T result{};
  const auto failure = readInto(value, result);
  if (!failure)
    return result;
  const std::string path = pathOf(key);
  const std::string kind(JsonKind<T>::name);
  switch (*failure) {
    case Kind::valueNotFound:
      throw DecodingError(
          *failure, path,
          "Expected " + kind + " value" + forKey(path) + " but found null instead.");
    case Kind::typeMismatch:
      throw DecodingError(*failure, path,
                          "Expected to decode " + kind + forKey(path) + " but found " +
                              describe(value) + " instead.");
    // Only dataCorrupted is left for this branch, as readInto never returns keyNotFound.
    default: {
      // The number itself stays out of the reason: it may be anything a stored item holds.
      const auto offset = jsonValueOffset(source_, path);
      // The path starts at the root and source_ is the whole text, so the search also works from a
      // nested container. For {"a":9223372036854775808} read as Int, the reason says key "a" at
      // byte 5. Without source text no offset is found and that part is left out.
      throw DecodingError(*failure, path,
                          "The JSON number" + forKey(path) +
                              (offset ? " at byte " + std::to_string(*offset) : std::string()) +
                              " does not fit in " + kind + ".");
    }
  }
}

// A missing key fails as keyNotFound, a key holding null as valueNotFound, which comes from read.
template <class T>
T KeyedDecodingContainer::decode(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr)
    throwKeyNotFound(key);
  return read<T>(key, *value);
}

template <class T>
std::optional<T> KeyedDecodingContainer::decodeIfPresent(std::string_view key) const {
  const nlohmann::json* value = find(key);
  // Null must be caught here, since read would throw valueNotFound for it.
  if (value == nullptr || value->is_null())
    return std::nullopt;
  return read<T>(key, *value);
}

template <class T>
std::optional<T> KeyedDecodingContainer::decodeNullable(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr)
    throwKeyNotFound(key);
  if (value->is_null())
    return std::nullopt;
  return read<T>(key, *value);
}

template <class T>
bool KeyedDecodingContainer::tryDecode(std::string_view key, T& value) const {
  const nlohmann::json* found = find(key);
  // readInto returns the failure, so an empty result means success.
  return found != nullptr && !readInto(*found, value);
}

template <class T>
bool KeyedDecodingContainer::tryDecodeIfPresent(std::string_view key,
                                                std::optional<T>& value) const {
  const nlohmann::json* found = find(key);
  if (found == nullptr || found->is_null()) {
    // Clears whatever the caller's optional held before, so an old value cannot pass for one that
    // was read.
    value.reset();
    return true;
  }
  // emplace creates a default T to read into. After a failure the optional therefore holds that
  // default instead of being empty, and the caller must go by the returned bool.
  return !readInto(*found, value.emplace());
}

std::optional<KeyedDecodingContainer> KeyedDecodingContainer::nestedContainerIfPresent(
    std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr || value->is_null())
    return std::nullopt;
  // A value that is not an object throws typeMismatch from the constructor, under the extended
  // path.
  return KeyedDecodingContainer(*value, pathOf(key), source_);
}

// The field kinds of the records.
template std::int64_t KeyedDecodingContainer::decode<std::int64_t>(std::string_view) const;
template std::optional<std::int64_t> KeyedDecodingContainer::decodeIfPresent<std::int64_t>(
    std::string_view) const;
template std::optional<std::int64_t> KeyedDecodingContainer::decodeNullable<std::int64_t>(
    std::string_view) const;
template bool KeyedDecodingContainer::tryDecode<std::int64_t>(std::string_view,
                                                              std::int64_t&) const;
template bool KeyedDecodingContainer::tryDecodeIfPresent<std::int64_t>(
    std::string_view, std::optional<std::int64_t>&) const;
// The member templates are defined in this file, so other files can link only against the types
// listed here. A new field type needs a JsonKind specialisation and its own five instantiations.
template double KeyedDecodingContainer::decode<double>(std::string_view) const;
template std::optional<double> KeyedDecodingContainer::decodeIfPresent<double>(
    std::string_view) const;
template std::optional<double> KeyedDecodingContainer::decodeNullable<double>(
    std::string_view) const;
template bool KeyedDecodingContainer::tryDecode<double>(std::string_view, double&) const;
template bool KeyedDecodingContainer::tryDecodeIfPresent<double>(std::string_view,
                                                                 std::optional<double>&) const;
template float KeyedDecodingContainer::decode<float>(std::string_view) const;
template std::optional<float> KeyedDecodingContainer::decodeIfPresent<float>(
    std::string_view) const;
template std::optional<float> KeyedDecodingContainer::decodeNullable<float>(std::string_view) const;
template bool KeyedDecodingContainer::tryDecode<float>(std::string_view, float&) const;
template bool KeyedDecodingContainer::tryDecodeIfPresent<float>(std::string_view,
                                                                std::optional<float>&) const;
template bool KeyedDecodingContainer::decode<bool>(std::string_view) const;
template std::optional<bool> KeyedDecodingContainer::decodeIfPresent<bool>(std::string_view) const;
template std::optional<bool> KeyedDecodingContainer::decodeNullable<bool>(std::string_view) const;
template bool KeyedDecodingContainer::tryDecode<bool>(std::string_view, bool&) const;
template bool KeyedDecodingContainer::tryDecodeIfPresent<bool>(std::string_view,
                                                               std::optional<bool>&) const;
template std::string KeyedDecodingContainer::decode<std::string>(std::string_view) const;
template std::optional<std::string> KeyedDecodingContainer::decodeIfPresent<std::string>(
    std::string_view) const;
template std::optional<std::string> KeyedDecodingContainer::decodeNullable<std::string>(
    std::string_view) const;
template bool KeyedDecodingContainer::tryDecode<std::string>(std::string_view, std::string&) const;
template bool KeyedDecodingContainer::tryDecodeIfPresent<std::string>(
    std::string_view, std::optional<std::string>&) const;

}  // namespace dajo
