#pragma once

#include "platform/bluetooth/Export.h"

namespace platform {

class CBPeripheralManager;

// What a peripheral manager reports, on the main run loop.
class PLATFORM_BLUETOOTH_EXPORT CBPeripheralManagerDelegate {
 public:
  virtual ~CBPeripheralManagerDelegate() = default;

  // The adapter state changed (and once soon after the manager is made); read manager.state().
  virtual void peripheralManagerDidUpdateState(CBPeripheralManager& /*manager*/) {}
};

}  // namespace platform
