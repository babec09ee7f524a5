#include "platform/bluetooth/CBCharacteristic.h"

#include <cstdio>

namespace platform {

CBCharacteristic::CBCharacteristic(CBUUID uuid, std::uint16_t handle,
                                   CBCharacteristicProperties properties,
                                   std::weak_ptr<CBService> service)
    : uuid_(uuid), handle_(handle), properties_(properties), service_(std::move(service)) {}

std::optional<ByteData> CBCharacteristic::value() const {
  std::lock_guard lock(valueMutex_);
  return value_;
}

void CBCharacteristic::setValue(const ByteData& value) {
  std::lock_guard lock(valueMutex_);
  // Copied into the bytes held, whose storage a value of the same size reuses.
  value_ = value;
}

std::string CBCharacteristic::description() const {
  char properties[8];
  std::snprintf(properties, sizeof properties, "0x%02X", properties_);
  std::string text = "<CBCharacteristic: UUID = " + uuid_.UUIDString() +
                     ", properties = " + properties + ", value = ";
  if (const auto bytes = value()) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text += '<';
    for (const std::uint8_t b : *bytes) {
      text += kDigits[b >> 4];
      text += kDigits[b & 0x0F];
    }
    text += '>';
  } else {
    text += "(null)";
  }
  text += ", notifying = ";
  text += isNotifying() ? "YES>" : "NO>";
  return text;
}

}  // namespace platform
