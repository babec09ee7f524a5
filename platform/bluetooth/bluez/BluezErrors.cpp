#include "platform/bluetooth/bluez/BluezErrors.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/bluetooth/CBError.h"

namespace platform {

namespace {

constexpr std::string_view kBluez = "org.bluez.Error.";
constexpr std::string_view kDBus = "org.freedesktop.DBus.Error.";

std::string describe(const BluezError& error) {
  return error.message.empty() ? error.name : error.message;
}

}  // namespace

bool isCancelledConnect(const BluezError& error) {
  // BlueZ 5.66 names the reason in the message of a Failed error; a Disconnect during the
  // attempt gives br-connection-canceled (for LE too) or, on some controllers, the LE abort.
  return error.name == "org.bluez.Error.Failed" &&
         (error.message == "br-connection-canceled" ||
          error.message == "le-connection-abort-by-local");
}

NSError errorFromBluez(const BluezError& error) {
  const std::string text = describe(error);
  const std::string_view name = error.name;
  if (name.starts_with(kBluez)) {
    const std::string_view kind = name.substr(kBluez.size());
    static constexpr std::array<std::pair<std::string_view, CBATTError>, 6> att = {{
        {"NotAuthorized", CBATTError::insufficientAuthorization},
        {"NotSupported", CBATTError::requestNotSupported},
        {"InvalidValueLength", CBATTError::invalidAttributeValueLength},
        {"InvalidOffset", CBATTError::invalidOffset},
        {"AuthenticationFailed", CBATTError::insufficientAuthentication},
        {"InProgress", CBATTError::unlikelyError},
    }};
    for (const auto& [bluezKind, code] : att) {
      if (kind == bluezKind) {
        return makeCBATTError(code, text);
      }
    }
    if (kind == "NotPermitted") {
      const bool read = error.message.find("Read") != std::string::npos;
      return makeCBATTError(read ? CBATTError::readNotPermitted : CBATTError::writeNotPermitted,
                            text);
    }
    if (kind == "NotConnected") {
      return makeCBError(CBError::notConnected, text);
    }
    if (kind == "InvalidArguments") {
      return makeCBError(CBError::invalidParameters, text);
    }
    if (kind == "DoesNotExist") {
      return makeCBError(CBError::invalidHandle, text);
    }
    if (isCancelledConnect(error)) {
      return makeCBError(CBError::operationCancelled, text);
    }
    if (kind == "Failed" && (error.message.starts_with("br-connection-") ||
                             error.message.starts_with("le-connection-"))) {
      return makeCBError(CBError::connectionFailed, text);
    }
    return makeCBError(CBError::unknown, text);
  }
  if (name.starts_with(kDBus)) {
    const std::string_view kind = name.substr(kDBus.size());
    if (kind == "NoReply" || kind == "Timeout" || kind == "TimedOut") {
      return makeCBError(CBError::connectionTimeout, text);
    }
    if (kind == "UnknownObject" || kind == "UnknownMethod" || kind == "UnknownInterface") {
      return makeCBError(CBError::invalidHandle, text);
    }
    if (kind == "InvalidArgs") {
      return makeCBError(CBError::invalidParameters, text);
    }
  }
  return makeCBError(CBError::unknown, error.name + ": " + error.message);
}

}  // namespace platform
