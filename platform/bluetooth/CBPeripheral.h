#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackendClient.h"
#include "platform/bluetooth/CBCharacteristicWriteType.h"
#include "platform/bluetooth/CBPeripheralState.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/bluetooth/Export.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/NSError.h"

namespace platform {

class CBBackend;
class CBCharacteristic;
class CBPeripheralDelegate;
class CBService;

// A remote peripheral, as one central manager knows it: the same identifier always gives the
// same object. Made by the central manager. Main thread, except canSendWriteWithoutResponse and
// writeValue, which are safe from any thread.
class PLATFORM_BLUETOOTH_EXPORT CBPeripheral : public std::enable_shared_from_this<CBPeripheral> {
 public:
  CBPeripheral(std::string identifier, std::optional<std::string> name,
               std::shared_ptr<CBBackend> backend);
  CBPeripheral(const CBPeripheral&) = delete;
  CBPeripheral& operator=(const CBPeripheral&) = delete;

  const std::optional<std::string>& name() const { return name_; }
  // The identifier as upper-case UUID text.
  const std::string& identifier() const { return identifier_; }
  CBPeripheralState state() const { return state_; }
  // The services discovered so far, in handle order.
  const std::vector<std::shared_ptr<CBService>>& services() const { return services_; }

  std::shared_ptr<CBPeripheralDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<CBPeripheralDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // Services none: all of them. Reported by peripheralDidDiscoverServices.
  void discoverServices(const std::optional<std::vector<CBUUID>>& serviceUUIDs);
  // Characteristics none: all of them.
  void discoverCharacteristics(const std::optional<std::vector<CBUUID>>& characteristicUUIDs,
                               const std::shared_ptr<CBService>& service);
  void setNotifyValue(bool enabled, const std::shared_ptr<CBCharacteristic>& characteristic);
  void readValueForCharacteristic(const std::shared_ptr<CBCharacteristic>& characteristic);
  void readRSSI();

  // Safe from any thread. A write with response gets one write report; a write without
  // response sent while canSendWriteWithoutResponse() is false may be dropped by the link.
  void writeValue(const ByteData& data, const std::shared_ptr<CBCharacteristic>& characteristic,
                  CBCharacteristicWriteType type);
  // Safe from any thread.
  bool canSendWriteWithoutResponse() const;
  // Largest value one write of that kind carries.
  std::size_t maximumWriteValueLengthForType(CBCharacteristicWriteType type) const;

 private:
  friend class CBCentralManager;

  // Reports routed here by the central manager.
  void setName(std::optional<std::string> name) { name_ = std::move(name); }
  void setState(CBPeripheralState state);
  void didDiscoverServices(const std::vector<CBBackendService>& services,
                           const std::optional<NSError>& error);
  void didDiscoverCharacteristics(std::uint16_t serviceHandle,
                                  const std::vector<CBBackendCharacteristic>& characteristics,
                                  const std::optional<NSError>& error);
  void didUpdateNotificationState(std::uint16_t handle, bool notifying,
                                  const std::optional<NSError>& error);
  void didUpdateValue(std::uint16_t handle, const ByteData& value,
                      const std::optional<NSError>& error);
  void didWriteValue(std::uint16_t handle, const std::optional<NSError>& error);
  void isReadyToSendWriteWithoutResponse();
  void didReadRSSI(int rssi, const std::optional<NSError>& error);

  std::shared_ptr<CBCharacteristic> characteristicFor(std::uint16_t handle) const;
  // The handle to use for a characteristic, 0 when it is not one of ours.
  std::uint16_t handleOf(const std::shared_ptr<CBCharacteristic>& characteristic) const;

  const std::string identifier_;
  const std::shared_ptr<CBBackend> backend_;
  std::optional<std::string> name_;
  CBPeripheralState state_ = CBPeripheralState::disconnected;
  std::weak_ptr<CBPeripheralDelegate> delegate_;
  std::vector<std::shared_ptr<CBService>> services_;
  std::map<std::uint16_t, std::shared_ptr<CBCharacteristic>> characteristics_;
};

// "<CBPeripheral: name = BX726-1, identifier = ..., state = connected>"
PLATFORM_BLUETOOTH_EXPORT std::string describe(const CBPeripheral& peripheral);
PLATFORM_BLUETOOTH_EXPORT void appendDescription(std::string& out, const CBPeripheral& peripheral);

}  // namespace platform
