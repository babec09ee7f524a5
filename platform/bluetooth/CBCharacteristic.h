#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/bluetooth/CBCharacteristicProperties.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/bluetooth/Export.h"
#include "platform/foundation/ByteData.h"

namespace platform {

class CBService;

// One characteristic of a discovered service. Made by its peripheral during discovery.
class PLATFORM_BLUETOOTH_EXPORT CBCharacteristic {
 public:
  CBCharacteristic(CBUUID uuid, std::uint16_t handle, CBCharacteristicProperties properties,
                   std::weak_ptr<CBService> service);
  CBCharacteristic(const CBCharacteristic&) = delete;
  CBCharacteristic& operator=(const CBCharacteristic&) = delete;

  const CBUUID& UUID() const { return uuid_; }
  CBCharacteristicProperties properties() const { return properties_; }
  // The last value read or notified; none before the first. Safe from any thread.
  std::optional<ByteData> value() const;
  // Calls `read` with the value, without copying it; do not call back into the characteristic
  // from `read`. Safe from any thread.
  template <class Read>
  decltype(auto) readValue(Read&& read) const {
    std::lock_guard lock(valueMutex_);
    return std::forward<Read>(read)(std::as_const(value_));
  }
  bool isNotifying() const { return notifying_.load(); }
  // The service it belongs to (held weakly; null once that is gone).
  std::shared_ptr<CBService> service() const { return service_.lock(); }
  // The attribute handle, unique within the peripheral.
  std::uint16_t handle() const { return handle_; }

 private:
  friend class CBPeripheral;
  void setValue(const ByteData& value);
  void setNotifying(bool notifying) { notifying_.store(notifying); }

  const CBUUID uuid_;
  const std::uint16_t handle_;
  const CBCharacteristicProperties properties_;
  const std::weak_ptr<CBService> service_;
  mutable std::mutex valueMutex_;
  std::optional<ByteData> value_;
  std::atomic<bool> notifying_{false};
};

// "<CBCharacteristic: UUID = FFF1, properties = 0x10, value = {length = 2, bytes = 0x0102},
// notifying = YES>", the value shortened as data descriptions are: a notification can carry
// hundreds of bytes and the manager's log keeps every line.
PLATFORM_BLUETOOTH_EXPORT std::string describe(const CBCharacteristic& characteristic);
// The same appended to `out`, the value shortened as data descriptions are and read in place: a
// notification can carry hundreds of bytes and the log keeps every line.
PLATFORM_BLUETOOTH_EXPORT void appendDescription(std::string& out,
                                                 const CBCharacteristic& characteristic);

}  // namespace platform
