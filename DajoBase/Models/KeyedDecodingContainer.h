#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "DajoBase/Export.h"

namespace dajo {

// Strict reading of one JSON object by key, for the records' keyed decoding. Every failure throws
// a DecodingError whose reason names the key by its path from the document's root.
//
// T is one of std::int64_t, double, float, bool and std::string; which JSON values count as each
// is set down in JsonKind.h. The container refers to the object it reads: keep the document alive
// while the container is in use.
class DAJOBASE_EXPORT KeyedDecodingContainer {
 public:
  // Throws typeMismatch when `document` is not a JSON object.
  explicit KeyedDecodingContainer(const nlohmann::json& document, std::string codingPath = {});

  // A required value: the key present with a value of kind T.
  template <class T>
  T decode(std::string_view key) const;
  // An optional value: a missing key or null gives absent; another kind still fails.
  template <class T>
  std::optional<T> decodeIfPresent(std::string_view key) const;
  // A key that must be present but may hold null, which gives absent.
  template <class T>
  std::optional<T> decodeNullable(std::string_view key) const;

  // The nested object under `key`; absent when the key is missing or null.
  std::optional<KeyedDecodingContainer> nestedContainerIfPresent(std::string_view key) const;

  const std::string& codingPath() const { return codingPath_; }

 private:
  const nlohmann::json* find(std::string_view key) const;
  std::string pathOf(std::string_view key) const;
  template <class T>
  T read(std::string_view key, const nlohmann::json& value) const;

  const nlohmann::json* object_;
  std::string codingPath_;
};

}  // namespace dajo
