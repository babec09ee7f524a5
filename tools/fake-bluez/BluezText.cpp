/*
 * Translates the simulated radio's errors, identifiers, handles and property bits into the D-Bus
 * error names, object paths and flag strings that clients see. The functions keep no state, so
 * they can be called in any order. The path helpers chain: the text from addressOf fits
 * devicePathOf, whose result can be the parent given to attributePathOf.
 */
#include "tools/fake-bluez/BluezText.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "platform/bluetooth/CBError.h"

namespace fakebluez {

sdbus::Error bluezError(const std::string& kind, const std::string& message) {
  return sdbus::Error("org.bluez.Error." + kind, message);
}

sdbus::Error attErrorReply(const platform::NSError& error) {
  constexpr std::int64_t kUnlikely = 0x0E;
  // A code from another domain is not an ATT number, so it is replaced before the switch; it then
  // reaches the default case and reads "0x0e".
  const std::int64_t code = error.domain == platform::CBATTErrorDomain ? error.code : kUnlikely;
  switch (code) {
    case 0x02:
      return bluezError("NotPermitted", "Read not permitted");
    case 0x03:
      return bluezError("NotPermitted", "Write not permitted");
    case 0x05:  // insufficient authentication
    case 0x0C:  // insufficient encryption key size
    case 0x0F:  // insufficient encryption
      return bluezError("NotPermitted", "Not paired");
    case 0x07:
      return bluezError("InvalidArguments", "Invalid offset");
    case 0x0D:
      return bluezError("InvalidArguments", "Invalid Length");
    case 0x08:
      return bluezError("NotAuthorized", "Operation Not Authorized");
    case 0x06:
      return bluezError("NotSupported", "Operation is not supported");
    case 0x00:
      return bluezError("Failed", "Operation failed");
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Operation failed with ATT error: 0x%02x",
                    static_cast<unsigned>(code & 0xFF));
      return bluezError("Failed", text);
    }
  }
}

sdbus::Error notConnected() {
  return bluezError("Failed", "Not connected");
}

std::string addressOf(const std::string& identifier) {
  std::string hex;
  // Walking from the end skips separators, and inserting at the front restores the digits' order:
  // "ab-1" gives "AB1", padded below to "000000000AB1", hence "00:00:00:00:0A:B1".
  for (auto it = identifier.rbegin(); it != identifier.rend() && hex.size() < 12; ++it) {
    if (std::isxdigit(static_cast<unsigned char>(*it)) != 0) {
      hex.insert(hex.begin(), static_cast<char>(std::toupper(static_cast<unsigned char>(*it))));
    }
  }
  // The loop stops at twelve digits, so this subtraction cannot wrap, and the pairs below always
  // come out whole.
  hex.insert(0, 12 - hex.size(), '0');
  std::string address;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (!address.empty()) {
      address.push_back(':');
    }
    address.append(hex, i, 2);
  }
  return address;
}

std::string devicePathOf(const std::string& adapterPath, const std::string& address) {
  std::string path = adapterPath + "/dev_" + address;
  // D-Bus object paths allow only letters, digits and underscores between slashes, so a colon
  // would make the path invalid.
  for (char& c : path) {
    if (c == ':') {
      c = '_';
    }
  }
  return path;
}

std::string attributePathOf(const std::string& parent, const char* kind, std::uint16_t handle) {
  char last[16];
  // Sixteen bits need at most four hex digits, so the buffer suffices; handle 12 becomes "000c".
  std::snprintf(last, sizeof last, "%04x", static_cast<unsigned>(handle));
  return parent + "/" + kind + last;
}

std::vector<std::string> flagsOf(platform::CBCharacteristicProperties properties) {
  using namespace platform;
  // Table order sets the order of the returned flags; bits without an entry are ignored.
  static constexpr std::array<std::pair<CBCharacteristicProperties, const char*>, 6> kFlags = {{
      {CBCharacteristicPropertyBroadcast, "broadcast"},
      {CBCharacteristicPropertyRead, "read"},
      {CBCharacteristicPropertyWriteWithoutResponse, "write-without-response"},
      {CBCharacteristicPropertyWrite, "write"},
      {CBCharacteristicPropertyNotify, "notify"},
      {CBCharacteristicPropertyIndicate, "indicate"},
  }};
  std::vector<std::string> flags;
  for (const auto& [bit, name] : kFlags) {
    if ((properties & bit) != 0) {
      flags.emplace_back(name);
    }
  }
  return flags;
}

}  // namespace fakebluez
