#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bluetooth/CBUUID.h"
#include "platform/bluetooth/Export.h"

namespace platform {

class CBCharacteristic;
class CBPeripheral;

// One discovered service of a peripheral. Made by its peripheral during discovery; main thread.
class PLATFORM_BLUETOOTH_EXPORT CBService {
 public:
  CBService(CBUUID uuid, std::uint16_t handle, std::weak_ptr<CBPeripheral> peripheral);
  CBService(const CBService&) = delete;
  CBService& operator=(const CBService&) = delete;

  const CBUUID& UUID() const { return uuid_; }
  // The characteristics discovered so far, in handle order.
  const std::vector<std::shared_ptr<CBCharacteristic>>& characteristics() const {
    return characteristics_;
  }
  // The peripheral it belongs to (held weakly; null once that is gone).
  std::shared_ptr<CBPeripheral> peripheral() const { return peripheral_.lock(); }
  std::uint16_t handle() const { return handle_; }

 private:
  friend class CBPeripheral;

  const CBUUID uuid_;
  const std::uint16_t handle_;
  const std::weak_ptr<CBPeripheral> peripheral_;
  std::vector<std::shared_ptr<CBCharacteristic>> characteristics_;
};

// "<CBService: UUID = FFF0, characteristics = 3>"
PLATFORM_BLUETOOTH_EXPORT std::string describe(const CBService& service);

}  // namespace platform
