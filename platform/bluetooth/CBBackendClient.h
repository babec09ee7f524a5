#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/CBAdvertisementDataKeys.h"
#include "platform/bluetooth/CBCharacteristicProperties.h"
#include "platform/bluetooth/CBManagerState.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/bluetooth/Export.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/NSError.h"

namespace platform {

// A service as a backend reports it: its attribute handle and identifier.
struct PLATFORM_BLUETOOTH_EXPORT CBBackendService {
  std::uint16_t handle = 0;
  CBUUID uuid;
};

// A characteristic as a backend reports it. Handles are unique within one peripheral.
struct PLATFORM_BLUETOOTH_EXPORT CBBackendCharacteristic {
  std::uint16_t handle = 0;
  CBUUID uuid;
  CBCharacteristicProperties properties = 0;
};

// What a backend reports to a central (or peripheral) manager. Every call arrives on the
// backend's run loop, never from inside a request. Peripherals are named by identifier.
class PLATFORM_BLUETOOTH_EXPORT CBBackendClient {
 public:
  virtual ~CBBackendClient() = default;

  virtual void backendDidUpdateState(CBManagerState) {}
  virtual void backendDidDiscover(const std::string& /*identifier*/,
                                  const std::optional<std::string>& /*name*/,
                                  const AdvertisementData&, int /*rssi*/) {}
  // The stack ended the client's scan by itself (it could not start or keep discovering).
  virtual void backendDidStopScan(const NSError&) {}
  virtual void backendDidConnect(const std::string& /*identifier*/) {}
  virtual void backendDidFailToConnect(const std::string& /*identifier*/,
                                       const std::optional<NSError>&) {}
  virtual void backendDidDisconnect(const std::string& /*identifier*/,
                                    const std::optional<NSError>&) {}
  virtual void backendDidDiscoverServices(const std::string& /*identifier*/,
                                          const std::vector<CBBackendService>&,
                                          const std::optional<NSError>&) {}
  virtual void backendDidDiscoverCharacteristics(const std::string& /*identifier*/,
                                                 std::uint16_t /*serviceHandle*/,
                                                 const std::vector<CBBackendCharacteristic>&,
                                                 const std::optional<NSError>&) {}
  virtual void backendDidUpdateNotificationState(const std::string& /*identifier*/,
                                                 std::uint16_t /*handle*/, bool /*notifying*/,
                                                 const std::optional<NSError>&) {}
  virtual void backendDidUpdateValue(const std::string& /*identifier*/, std::uint16_t /*handle*/,
                                     const ByteData&, const std::optional<NSError>&) {}
  virtual void backendDidWriteValue(const std::string& /*identifier*/, std::uint16_t /*handle*/,
                                    const std::optional<NSError>&) {}
  virtual void backendIsReadyToSendWriteWithoutResponse(const std::string& /*identifier*/) {}
  virtual void backendDidReadRSSI(const std::string& /*identifier*/, int /*rssi*/,
                                  const std::optional<NSError>&) {}
};

}  // namespace platform
