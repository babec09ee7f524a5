#include "platform/bluetooth/CBCharacteristic.h"

#include <cstdio>

#include "platform/foundation/Description.h"

namespace platform {

CBCharacteristic::CBCharacteristic(CBUUID uuid, std::uint16_t handle,
                                   CBCharacteristicProperties properties,
                                   std::weak_ptr<CBService> service)
    : uuid_(uuid), handle_(handle), properties_(properties), service_(std::move(service)) {}

std::optional<ByteData> CBCharacteristic::value() const {
  std::lock_guard lock(valueMutex_);
  return value_;
}

void CBCharacteristic::setValue(ByteData value) {
  std::lock_guard lock(valueMutex_);
  value_ = std::move(value);
}

std::string describe(const CBCharacteristic& characteristic) {
  char properties[8];
  std::snprintf(properties, sizeof properties, "0x%02X",
                static_cast<unsigned>(characteristic.properties()));
  return "<CBCharacteristic: UUID = " + characteristic.UUID().UUIDString() +
         ", properties = " + properties + ", value = " + describe(characteristic.value()) +
         (characteristic.isNotifying() ? ", notifying = YES>" : ", notifying = NO>");
}

}  // namespace platform
