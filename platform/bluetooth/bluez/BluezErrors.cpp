#include "platform/bluetooth/bluez/internal/BluezErrors.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/bluetooth/CBError.h"

namespace platform {

namespace {

constexpr std::string_view kBluez = "org.bluez.Error.";
constexpr std::string_view kDBus = "org.freedesktop.DBus.Error.";

// A reply the daemon gives for one outcome: its name after "org.bluez.Error.", and its text
// (empty: any text). The first match wins.
struct Known {
  std::string_view kind;
  std::string_view message;
  bool attribute;  // an ATT error code, else one of the stack's own
  std::int64_t code;
};

constexpr auto att = [](CBATTError e) { return static_cast<std::int64_t>(e); };
constexpr auto stack = [](CBError e) { return static_cast<std::int64_t>(e); };

// The attribute errors are those of src/gatt-client.c create_gatt_dbus_error (5.66 and later);
// the connection texts those of src/error.h.
constexpr std::array<Known, 17> kKnown = {{
    {"NotPermitted", "Read not permitted", true, att(CBATTError::readNotPermitted)},
    // For 0x05, 0x0C and 0x0F alike: the link needs pairing (an encrypted one).
    {"NotPermitted", "Not paired", true, att(CBATTError::insufficientEncryption)},
    // "Write not permitted", and "Write acquired" while another holds the write socket.
    {"NotPermitted", "", true, att(CBATTError::writeNotPermitted)},
    {"InvalidArguments", "Invalid Length", true, att(CBATTError::invalidAttributeValueLength)},
    {"InvalidArguments", "Invalid offset", true, att(CBATTError::invalidOffset)},
    {"InvalidArguments", "", false, stack(CBError::invalidParameters)},
    {"InvalidValueLength", "", true, att(CBATTError::invalidAttributeValueLength)},
    {"InvalidOffset", "", true, att(CBATTError::invalidOffset)},
    {"NotAuthorized", "", true, att(CBATTError::insufficientAuthorization)},
    {"NotSupported", "", true, att(CBATTError::requestNotSupported)},
    {"AuthenticationFailed", "", true, att(CBATTError::insufficientAuthentication)},
    {"NotConnected", "", false, stack(CBError::notConnected)},
    {"Failed", "Not connected", false, stack(CBError::notConnected)},
    {"DoesNotExist", "", false, stack(CBError::invalidHandle)},
    {"Failed", "br-connection-canceled", false, stack(CBError::operationCancelled)},
    {"Failed", "le-connection-timeout", false, stack(CBError::connectionTimeout)},
    {"Failed", "br-connection-timeout", false, stack(CBError::connectionTimeout)},
}};

// The code of "Operation failed with ATT error: 0x80", the text of every other ATT error.
std::optional<std::int64_t> attCodeOf(std::string_view message) {
  constexpr std::string_view prefix = "Operation failed with ATT error: 0x";
  if (!message.starts_with(prefix)) {
    return std::nullopt;
  }
  const std::string_view digits = message.substr(prefix.size());
  unsigned code = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
  if (ec != std::errc() || end != digits.data() + digits.size() || code == 0 || code > 0xFF) {
    return std::nullopt;
  }
  return code;
}

NSError bluezError(std::string_view kind, const BluezError& error, const std::string& text) {
  for (const Known& known : kKnown) {
    if (known.kind == kind && (known.message.empty() || known.message == error.message)) {
      return NSError::make(known.attribute ? CBATTErrorDomain : CBErrorDomain, known.code, text);
    }
  }
  if (kind == "Failed") {
    if (auto code = attCodeOf(error.message)) {
      return NSError::make(CBATTErrorDomain, *code, text);
    }
    if (error.message.starts_with("br-connection-") ||
        error.message.starts_with("le-connection-")) {
      return makeCBError(CBError::connectionFailed, text);
    }
  }
  return makeCBError(CBError::unknown, text);
}

}  // namespace

NSError errorFromBluez(const BluezError& error) {
  const std::string text = error.message.empty() ? error.name : error.message;
  const std::string_view name = error.name;
  if (name.starts_with(kBluez)) {
    return bluezError(name.substr(kBluez.size()), error, text);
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
