#pragma once

#include <cstdint>
#include <string>

#include "platform/bluetooth/Export.h"
#include "platform/foundation/NSError.h"

namespace platform {

// Errors of the Bluetooth stack itself (links, connections).
inline const std::string CBErrorDomain = "CBErrorDomain";
enum class CBError : std::int64_t {
  unknown = 0,
  invalidParameters = 1,
  invalidHandle = 2,
  notConnected = 3,
  operationCancelled = 5,
  connectionTimeout = 6,
  peripheralDisconnected = 7,
  connectionFailed = 10,
  unknownDevice = 12,
};

// Errors a peripheral answers to an attribute request (the protocol's own codes).
inline const std::string CBATTErrorDomain = "CBATTErrorDomain";
enum class CBATTError : std::int64_t {
  invalidHandle = 0x01,
  readNotPermitted = 0x02,
  writeNotPermitted = 0x03,
  insufficientAuthentication = 0x05,
  requestNotSupported = 0x06,
  invalidOffset = 0x07,
  insufficientAuthorization = 0x08,
  invalidAttributeValueLength = 0x0D,
  unlikelyError = 0x0E,
  insufficientEncryption = 0x0F,
};

PLATFORM_BLUETOOTH_EXPORT NSError makeCBError(CBError code, std::string message);
PLATFORM_BLUETOOTH_EXPORT NSError makeCBATTError(CBATTError code, std::string message);

}  // namespace platform
