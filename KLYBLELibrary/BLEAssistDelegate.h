#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "KLYBLELibrary/Export.h"
#include "platform/bluetooth/CBAdvertisementDataKeys.h"
#include "platform/foundation/NSError.h"

namespace platform {
class CBCharacteristic;
class CBPeripheral;
class CBService;
}  // namespace platform

namespace kly {

// The observer of KLYBLEManager, held weakly. Every operation is optional; all arrive on the
// main thread.
class KLYBLELIBRARY_EXPORT BLEAssistDelegate {
 public:
  virtual ~BLEAssistDelegate() = default;

  // The adapter is in a state other than powered on, or a scan was refused.
  virtual void BLEManagerDidUpdateState(const platform::NSError& /*error*/) {}
  // Every advertisement received while scanning, unfiltered.
  virtual void BLEManagerDidDiscoverPeripheral(
      const std::shared_ptr<platform::CBPeripheral>& /*peripheral*/,
      const platform::AdvertisementData& /*advertisementData*/, int /*RSSI*/) {}
  // No error: connected. Otherwise a link or an attempt ended.
  virtual void BLEManagerDidPeripheralConnectUpateState(
      const std::shared_ptr<platform::CBPeripheral>& /*peripheral*/,
      const std::optional<platform::NSError>& /*error*/) {}
  virtual void BLEManagerPeriphearl(
      const std::shared_ptr<platform::CBPeripheral>& /*peripheral*/,
      const std::vector<std::shared_ptr<platform::CBService>>& /*services*/,
      const std::optional<platform::NSError>& /*error*/) {}
  virtual void BLEManagerService(
      const std::shared_ptr<platform::CBService>& /*service*/,
      const std::vector<std::shared_ptr<platform::CBCharacteristic>>& /*characteristics*/,
      const std::optional<platform::NSError>& /*error*/) {}
  // A value arrived (notification or read); it is in the characteristic.
  virtual void BLEManagerUpdateValueForCharacteristic(
      const std::shared_ptr<platform::CBPeripheral>& /*peripheral*/,
      const std::shared_ptr<platform::CBCharacteristic>& /*characteristic*/,
      const std::optional<platform::NSError>& /*error*/) {}
};

}  // namespace kly
