#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/NSError.h"

namespace platform {

// Errors of the Bluetooth stack itself (links, connections).
inline const std::string CBErrorDomain = "CBErrorDomain";
enum class CBError : std::int64_t {
  peripheralDisconnected = 7,
  connectionFailed = 10,
};

// Errors a peripheral answers to an attribute request (the protocol's own codes).
inline const std::string CBATTErrorDomain = "CBATTErrorDomain";
enum class CBATTError : std::int64_t {
  invalidHandle = 0x01,
  readNotPermitted = 0x02,
  writeNotPermitted = 0x03,
  requestNotSupported = 0x06,
};

NSError makeCBError(CBError code, std::string message);
NSError makeCBATTError(CBATTError code, std::string message);

}  // namespace platform
