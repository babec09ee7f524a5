#pragma once

#include <stdexcept>
#include <string>

#include "DajoBase/Export.h"

namespace dajo {

// A record that cannot be written as JSON: a non-finite number, or text that is not UTF-8.
class DAJOBASE_EXPORT EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dajo
