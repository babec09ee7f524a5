#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "DajoBase/Export.h"

namespace dajo {

// A keyed JSON document that cannot be read as the record asked for. `what()` is a readable
// reason that names the key, such as `No value associated with key "follow.followed".` Reasons
// never quote the text of a value, so they are safe to log even for a stored user's token.
class DAJOBASE_EXPORT DecodingError : public std::runtime_error {
 public:
  enum class Kind {
    keyNotFound,    // a required key is missing
    valueNotFound,  // a required key holds null
    typeMismatch,   // a value (or the document) has another JSON kind than the field
    dataCorrupted,  // not JSON at all, or a number that does not fit the field
  };

  DecodingError(Kind kind, std::string codingPath, const std::string& reason)
      : std::runtime_error(reason), kind_(kind), codingPath_(std::move(codingPath)) {}

  Kind kind() const { return kind_; }
  // Dotted keys from the document's root to the failing value; empty for the document itself.
  const std::string& codingPath() const { return codingPath_; }

 private:
  Kind kind_;
  std::string codingPath_;
};

}  // namespace dajo
