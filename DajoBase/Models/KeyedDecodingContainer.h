#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "DajoBase/Export.h"

namespace dajo {

// Strict reading of one JSON object by key, for the records' keyed decoding. Every failure of
// decode, decodeIfPresent and decodeNullable throws a DecodingError whose reason names the key by
// its path from the document's root; the try forms report a failure by their result instead, for
// a record whose failure is no error (the profile stored beside a user), so the normal path of
// such a record never throws.
//
// T is one of std::int64_t, double, float, bool and std::string; which JSON values count as each
// is set down in JsonKind.h. The container refers to the object it reads and to `source`: keep
// both alive while the container is in use.
class DAJOBASE_EXPORT KeyedDecodingContainer {
 public:
  // Throws typeMismatch when `document` is not a JSON object. `source` is the text the document
  // was parsed from, when known: reasons then say where in it a value is.
  explicit KeyedDecodingContainer(const nlohmann::json& document, std::string codingPath = {},
                                  std::string_view source = {});

  // A required value: the key present with a value of kind T.
  template <class T>
  T decode(std::string_view key) const;
  // An optional value: a missing key or null gives absent; another kind still fails.
  template <class T>
  std::optional<T> decodeIfPresent(std::string_view key) const;
  // A key that must be present but may hold null, which gives absent.
  template <class T>
  std::optional<T> decodeNullable(std::string_view key) const;

  // As decode and decodeIfPresent, but false on failure (leaving `value` unspecified).
  template <class T>
  bool tryDecode(std::string_view key, T& value) const;
  template <class T>
  bool tryDecodeIfPresent(std::string_view key, std::optional<T>& value) const;

  // The nested object under `key`; absent when the key is missing or null.
  std::optional<KeyedDecodingContainer> nestedContainerIfPresent(std::string_view key) const;

  const std::string& codingPath() const { return codingPath_; }

 private:
  const nlohmann::json* find(std::string_view key) const;
  std::string pathOf(std::string_view key) const;
  [[noreturn]] void throwKeyNotFound(std::string_view key) const;
  // Reads a value found under `key`, throwing when it is not of kind T.
  template <class T>
  T read(std::string_view key, const nlohmann::json& value) const;

  const nlohmann::json* object_;
  std::string codingPath_;
  std::string_view source_;
};

}  // namespace dajo
