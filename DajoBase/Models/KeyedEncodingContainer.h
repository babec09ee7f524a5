#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "DajoBase/Export.h"

namespace dajo {

// Writing one JSON object by key, for the records' keyed encoding. Keys keep the order in which
// they are written. T is one of std::int64_t, double, float, bool and std::string.
class DAJOBASE_EXPORT KeyedEncodingContainer {
 public:
  // Writes into `object`, which becomes an empty object first when it is null.
  explicit KeyedEncodingContainer(nlohmann::ordered_json& object, std::string codingPath = {});

  // Throws EncodingError for a number that JSON cannot hold (NaN, infinities).
  template <class T>
  void encode(std::string_view key, const T& value);
  // An absent value leaves the key out.
  template <class T>
  void encodeIfPresent(std::string_view key, const std::optional<T>& value);
  // An absent value is written as null.
  template <class T>
  void encodeNullable(std::string_view key, const std::optional<T>& value);

  // Writes under `key` the object that `body` fills.
  void encodeNested(std::string_view key, const std::function<void(KeyedEncodingContainer&)>& body);

 private:
  std::string pathOf(std::string_view key) const;

  nlohmann::ordered_json* object_;
  std::string codingPath_;
};

}  // namespace dajo
