/*
 * Pairs each code with its own domain, because the numbers overlap: 3 is notConnected in one and
 * writeNotPermitted in the other.
 */
#include "platform/bluetooth/CBError.h"

namespace platform {

NSError makeCBError(CBError code, std::string message) {
  return NSError::make(CBErrorDomain, static_cast<std::int64_t>(code), std::move(message));
}

NSError makeCBATTError(CBATTError code, std::string message) {
  return NSError::make(CBATTErrorDomain, static_cast<std::int64_t>(code), std::move(message));
}

}  // namespace platform
