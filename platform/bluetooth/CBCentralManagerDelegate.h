#pragma once

#include <memory>
#include <optional>

#include "platform/bluetooth/CBAdvertisementDataKeys.h"
#include "platform/bluetooth/Export.h"
#include "platform/foundation/NSError.h"

namespace platform {

class CBCentralManager;
class CBPeripheral;

// What a central manager reports, on the main run loop. Every operation is optional.
class PLATFORM_BLUETOOTH_EXPORT CBCentralManagerDelegate {
 public:
  virtual ~CBCentralManagerDelegate() = default;

  // The adapter state changed (and once soon after the manager is made); read central.state().
  virtual void centralManagerDidUpdateState(CBCentralManager& /*central*/) {}
  // One report per advertisement received while scanning.
  virtual void centralManagerDidDiscoverPeripheralAdvertisementDataRSSI(
      CBCentralManager& /*central*/, const std::shared_ptr<CBPeripheral>& /*peripheral*/,
      const AdvertisementData& /*advertisementData*/, int /*rssi*/) {}
  virtual void centralManagerDidConnectPeripheral(
      CBCentralManager& /*central*/, const std::shared_ptr<CBPeripheral>& /*peripheral*/) {}
  virtual void centralManagerDidFailToConnectPeripheralError(
      CBCentralManager& /*central*/, const std::shared_ptr<CBPeripheral>& /*peripheral*/,
      const std::optional<NSError>& /*error*/) {}
  // A link ended or a pending attempt was cancelled. No error when we asked for it.
  virtual void centralManagerDidDisconnectPeripheralError(
      CBCentralManager& /*central*/, const std::shared_ptr<CBPeripheral>& /*peripheral*/,
      const std::optional<NSError>& /*error*/) {}
};

}  // namespace platform
