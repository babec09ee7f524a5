#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackend.h"
#include "platform/bluetooth/CBBackendClients.h"
#include "platform/bluetooth/sim/Export.h"
#include "platform/bluetooth/sim/SimLink.h"
#include "platform/bluetooth/sim/SimPeripheral.h"

namespace platform {

// A Bluetooth stack in the process: an adapter whose state can be set, and the simulated
// peripherals in range. While a client scans, each peripheral that is not connected advertises
// once per advertising interval. One client at a time holds a peripheral's link. Thread-safe;
// every report is delivered on the run loop given at construction.
class PLATFORM_BLUETOOTH_SIM_EXPORT SimRadio final : public CBBackend,
                                                     public std::enable_shared_from_this<SimRadio> {
 public:
  explicit SimRadio(RunLoop& loop = RunLoop::main(),
                    CBManagerState state = CBManagerState::poweredOn);
  ~SimRadio() override;
  SimRadio(const SimRadio&) = delete;
  SimRadio& operator=(const SimRadio&) = delete;

  void addPeripheral(const std::shared_ptr<SimPeripheral>& peripheral);
  std::shared_ptr<SimPeripheral> peripheral(const std::string& identifier) const;

  // Every client hears the new state. Leaving the powered-on state ends every scan, and every
  // link and pending attempt with a disconnect report.
  void setState(CBManagerState state);

  // A peripheral out of range does not advertise and its link times out; a connect request to
  // it waits, as a controller's does, and completes once the peripheral is back in range.
  void setInRange(const std::string& identifier, bool inRange);

  RunLoop& runLoop() override { return loop_; }
  void addClient(const std::shared_ptr<CBBackendClient>& client) override;
  void removeClient(const CBBackendClient& client) override;
  CBManagerState state() const override;
  void startScan(const std::shared_ptr<CBBackendClient>& client,
                 const std::optional<std::vector<CBUUID>>& services) override;
  void stopScan(const CBBackendClient& client) override;
  bool isScanning(const CBBackendClient& client) const override;
  std::optional<KnownPeripheral> knownPeripheral(const std::string& identifier) const override;
  bool connect(const std::shared_ptr<CBBackendClient>& client,
               const std::string& identifier) override;
  void cancelConnection(const CBBackendClient& client, const std::string& identifier) override;
  void discoverServices(const std::string& identifier,
                        const std::optional<std::vector<CBUUID>>& services) override;
  void discoverCharacteristics(const std::string& identifier, std::uint16_t serviceHandle,
                               const std::optional<std::vector<CBUUID>>& uuids) override;
  void setNotifyValue(const std::string& identifier, std::uint16_t handle, bool enabled) override;
  void readValue(const std::string& identifier, std::uint16_t handle) override;
  void writeValue(const std::string& identifier, std::uint16_t handle, const ByteData& data,
                  CBCharacteristicWriteType type) override;
  bool canSendWriteWithoutResponse(const std::string& identifier) const override;
  std::size_t maximumWriteValueLength(const std::string& identifier,
                                      CBCharacteristicWriteType type) const override;
  void readRSSI(const std::string& identifier) override;

 private:
  struct Connection {
    const CBBackendClient* owner = nullptr;
    std::weak_ptr<CBBackendClient> client;
    std::shared_ptr<SimLink> link;  // null while the attempt is pending
    RunLoop::TimerId attemptTimer = 0;
    std::uint64_t attempt = 0;
    // A refused attempt is kept until it is cancelled (then reported as ended) or retried.
    std::optional<NSError> refusal;
  };

  void advertiseLater(const std::shared_ptr<SimPeripheral>& peripheral, Duration delay);
  void advertise(const std::weak_ptr<SimPeripheral>& peripheral);
  // Completes the attempt to `identifier` after its connection latency.
  RunLoop::TimerId scheduleAttemptLocked(const std::string& identifier, std::uint64_t attempt,
                                         Duration latency);
  void completeAttempt(const std::string& identifier, std::uint64_t attempt);
  void linkClosed(const std::string& identifier, const SimLink& link);
  // The connected peripheral, or null.
  std::shared_ptr<SimPeripheral> linked(const std::string& identifier) const;
  // Ends connections (all, or one client's) with `error` (a refused attempt with its refusal);
  // called without the lock.
  void endConnections(const std::map<std::string, Connection>& ended,
                      const std::optional<NSError>& error);

  RunLoop& loop_;
  mutable std::mutex mutex_;
  CBManagerState state_;
  CBBackendClients clients_;
  std::map<std::string, std::shared_ptr<SimPeripheral>> peripherals_;
  std::map<std::string, Connection> connections_;
  std::set<std::string> outOfRange_;
  std::uint64_t nextAttempt_ = 1;
  const char advertisingTimers_ = 0;  // timer target of the advertising chains
};

}  // namespace platform
