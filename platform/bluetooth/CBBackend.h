#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackendClient.h"
#include "platform/bluetooth/CBCharacteristicWriteType.h"
#include "platform/bluetooth/CBManagerState.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/bluetooth/Export.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// The Bluetooth stack under CBCentralManager and CBPeripheral. Requests return at once; their
// outcomes are reported to the client later, on runLoop(). writeValue and
// canSendWriteWithoutResponse may be called from any thread; everything else from the loop's.
class PLATFORM_BLUETOOTH_EXPORT CBBackend {
 public:
  virtual ~CBBackend() = default;

  // The loop every report is delivered on.
  virtual RunLoop& runLoop() = 0;

  // A client gets a state report soon after it is added and on every change.
  virtual void addClient(const std::shared_ptr<CBBackendClient>& client) = 0;
  // Ends the client's scan and its connections and attempts, without reports.
  virtual void removeClient(const CBBackendClient& client) = 0;
  virtual CBManagerState state() const = 0;

  // Services none: every advertiser. While a client scans, it gets one report per advertisement.
  virtual void startScan(const std::shared_ptr<CBBackendClient>& client,
                         const std::optional<std::vector<CBUUID>>& services) = 0;
  virtual void stopScan(const CBBackendClient& client) = 0;
  virtual bool isScanning(const CBBackendClient& client) const = 0;

  // Whether the backend knows a peripheral by that identifier, and its name if so. Peripheral
  // identifiers are UUIDs in their upper-case hyphenated text form.
  struct KnownPeripheral {
    std::optional<std::string> name;
  };
  virtual std::optional<KnownPeripheral> knownPeripheral(const std::string& identifier) const = 0;

  // True when an attempt started; it ends in a connected, failed or disconnected report.
  virtual bool connect(const std::shared_ptr<CBBackendClient>& client,
                       const std::string& identifier) = 0;
  // Ends a link or a pending attempt of that client; a disconnected report follows.
  virtual void cancelConnection(const CBBackendClient& client, const std::string& identifier) = 0;

  // Requests on a connected peripheral; the reports go to the client holding the link.
  virtual void discoverServices(const std::string& identifier,
                                const std::optional<std::vector<CBUUID>>& services) = 0;
  virtual void discoverCharacteristics(const std::string& identifier, std::uint16_t serviceHandle,
                                       const std::optional<std::vector<CBUUID>>& uuids) = 0;
  virtual void setNotifyValue(const std::string& identifier, std::uint16_t handle,
                              bool enabled) = 0;
  virtual void readValue(const std::string& identifier, std::uint16_t handle) = 0;
  virtual void writeValue(const std::string& identifier, std::uint16_t handle, const ByteData& data,
                          CBCharacteristicWriteType type) = 0;
  virtual bool canSendWriteWithoutResponse(const std::string& identifier) const = 0;
  virtual std::size_t maximumWriteValueLength(const std::string& identifier,
                                              CBCharacteristicWriteType type) const = 0;
  virtual void readRSSI(const std::string& identifier) = 0;
};

// The process-wide backend, none until a program sets one (CBBackendRegistry.h makes one by
// name).
PLATFORM_BLUETOOTH_EXPORT std::shared_ptr<CBBackend> defaultBackend();
// Sets it for managers created afterwards (tools choosing a stack, tests).
PLATFORM_BLUETOOTH_EXPORT void setDefaultBackend(std::shared_ptr<CBBackend> backend);

}  // namespace platform
