#pragma once

#include <memory>
#include <optional>

#include "platform/bluetooth/Export.h"
#include "platform/foundation/NSError.h"

namespace platform {

class CBCharacteristic;
class CBPeripheral;
class CBService;

// What a peripheral reports, on the main run loop. Every operation is optional.
class PLATFORM_BLUETOOTH_EXPORT CBPeripheralDelegate {
 public:
  virtual ~CBPeripheralDelegate() = default;

  virtual void peripheralDidDiscoverServices(const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                             const std::optional<NSError>& /*error*/) {}
  virtual void peripheralDidDiscoverCharacteristicsForServiceError(
      const std::shared_ptr<CBPeripheral>& /*peripheral*/,
      const std::shared_ptr<CBService>& /*service*/, const std::optional<NSError>& /*error*/) {}
  virtual void peripheralDidUpdateNotificationStateForCharacteristicError(
      const std::shared_ptr<CBPeripheral>& /*peripheral*/,
      const std::shared_ptr<CBCharacteristic>& /*characteristic*/,
      const std::optional<NSError>& /*error*/) {}
  // A notification or the answer to a read; the value is in the characteristic.
  virtual void peripheralDidUpdateValueForCharacteristicError(
      const std::shared_ptr<CBPeripheral>& /*peripheral*/,
      const std::shared_ptr<CBCharacteristic>& /*characteristic*/,
      const std::optional<NSError>& /*error*/) {}
  // One report per write with response.
  virtual void peripheralDidWriteValueForCharacteristicError(
      const std::shared_ptr<CBPeripheral>& /*peripheral*/,
      const std::shared_ptr<CBCharacteristic>& /*characteristic*/,
      const std::optional<NSError>& /*error*/) {}
  // canSendWriteWithoutResponse() turned true again after it was false.
  virtual void peripheralIsReadyToSendWriteWithoutResponse(
      const std::shared_ptr<CBPeripheral>& /*peripheral*/) {}
  virtual void peripheralDidReadRSSIError(const std::shared_ptr<CBPeripheral>& /*peripheral*/,
                                          int /*rssi*/, const std::optional<NSError>& /*error*/) {}
};

}  // namespace platform
