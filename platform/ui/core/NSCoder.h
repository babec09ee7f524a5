#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "platform/ui/core/CGRect.h"
#include "platform/ui/core/Export.h"

namespace platform {

// Raised while decoding an archive whose value under a key has the wrong kind; loading then
// gives no object.
class PLATFORM_UI_CORE_EXPORT NSCoderReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A keyed archive of an interface description: the values a view is built from.
class PLATFORM_UI_CORE_EXPORT NSCoder {
 public:
  using Value = std::variant<bool, double, std::string, CGRect>;

  void encode(const std::string& key, Value value) { values_[key] = std::move(value); }
  bool containsValueForKey(const std::string& key) const { return values_.contains(key); }

  // Absent when the key is missing; NSCoderReadError when it holds another kind of value.
  template <class T>
  std::optional<T> decode(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end())
      return std::nullopt;
    if (const auto* value = std::get_if<T>(&it->second))
      return *value;
    throw NSCoderReadError("archive value of the wrong kind for key " + key);
  }

 private:
  std::map<std::string, Value> values_;
};

}  // namespace platform
