#include "tools/fake-bluez/BluezText.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

namespace fakebluez {

sdbus::Error bluezError(const std::string& kind, const std::string& message) {
  return sdbus::Error("org.bluez.Error." + kind, message);
}

std::string uuidText(const platform::CBUUID& uuid) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < uuid.data().size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text.push_back('-');
    }
    text.push_back(kDigits[uuid.data()[i] >> 4]);
    text.push_back(kDigits[uuid.data()[i] & 0x0F]);
  }
  return text;
}

std::string addressOf(const std::string& identifier) {
  std::string hex;
  for (auto it = identifier.rbegin(); it != identifier.rend() && hex.size() < 12; ++it) {
    if (std::isxdigit(static_cast<unsigned char>(*it)) != 0) {
      hex.insert(hex.begin(), static_cast<char>(std::toupper(static_cast<unsigned char>(*it))));
    }
  }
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
  for (char& c : path) {
    if (c == ':') {
      c = '_';
    }
  }
  return path;
}

std::string attributePathOf(const std::string& parent, const char* kind, std::uint16_t handle) {
  char last[16];
  std::snprintf(last, sizeof last, "%04x", static_cast<unsigned>(handle));
  return parent + "/" + kind + last;
}

std::vector<std::string> flagsOf(platform::CBCharacteristicProperties properties) {
  using namespace platform;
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
