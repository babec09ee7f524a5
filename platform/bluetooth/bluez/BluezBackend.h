#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackend.h"
#include "platform/bluetooth/CBBackendClients.h"
#include "platform/bluetooth/bluez/BluezBus.h"
#include "platform/bluetooth/bluez/BluezObjects.h"
#include "platform/bluetooth/bluez/BluezWriteChannel.h"
#include "platform/bluetooth/bluez/Export.h"

namespace platform {

// The Bluetooth stack of a Linux machine: BlueZ over D-Bus. Every BlueZ call is asynchronous
// and every report arrives on the bus's run loop. Where the central interface and BlueZ differ:
// - Adapter state: unknown until we hear of the daemon; unsupported without it or without the
//   adapter; poweredOff/poweredOn from the adapter's Powered; resetting from the moment the
//   daemon leaves the bus until it is back and its objects are read again.
// - Scans: one daemon discovery (SetDiscoveryFilter with the services of every scan, LE, duplicate
//   data on; then StartDiscovery) shared by our scans. A discovery report goes out for each new
//   device and each change of its signal strength or advertised data; the service filter of each
//   scan is checked again here, since the daemon merges filters of every program. A discovery
//   the daemon refuses ends every scan with a stopped-scan report.
// - Connecting: Device1.Connect; cancelling a pending attempt is a Disconnect, whose
//   br-connection-canceled failure of Connect is reported as the cancelled attempt. An attempt
//   that failed is remembered until it is cancelled (then reported as disconnected) or retried.
//   The daemon holds a link for its disconnect timer before it lets go: kDisconnectTime.
// - Services are reported once the daemon says ServicesResolved and its objects have been read
//   again: the GATT objects' InterfacesAdded may follow that signal, and the characteristics' MTU
//   property exists only while connected, with no signal to carry it on a reconnection. Handles are
//   the attribute handles in the daemon's object paths (serviceXXXX, charYYYY).
// - Writes: see BluezWriteChannel. Only a characteristic that takes writes without response alone
//   is acquired (AcquireWrite locks WriteValue); one that takes both kinds gets WriteValue calls.
// - Signal strength: the daemon has no live figure for a link; the last advertised one is given.
// Identifiers are UUID text made from the device address, so they stay the same across runs.
class PLATFORM_BLUETOOTH_BLUEZ_EXPORT BluezBackend final
    : public CBBackend,
      private BluezBusObserver,
      public std::enable_shared_from_this<BluezBackend> {
 public:
  // `adapter` names the adapter ("hci1"); empty takes the first one.
  static std::shared_ptr<BluezBackend> create(RunLoop& loop, std::unique_ptr<BluezBus> bus,
                                              std::string adapter = {});
  BluezBackend(RunLoop& loop, std::unique_ptr<BluezBus> bus, std::string adapter);
  ~BluezBackend() override;
  BluezBackend(const BluezBackend&) = delete;
  BluezBackend& operator=(const BluezBackend&) = delete;

  // The identifier of the device with that address ("AA:BB:CC:DD:EE:FF").
  static std::string identifierForAddress(const std::string& address);

  // How long a cancelled link may take to be reported ended: bluetoothd keeps the link for its
  // 2-second disconnect timer before it asks the controller, whose disconnection may then take
  // up to a supervision timeout.
  static constexpr Duration kDisconnectTime = std::chrono::seconds(3);

  RunLoop& runLoop() override { return loop_; }
  void addClient(const std::shared_ptr<CBBackendClient>& client) override;
  void removeClient(const CBBackendClient& client) override;
  CBManagerState state() const override { return state_; }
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
  // ReadValue calls on one characteristic. The daemon signals the value it read just before it
  // answers; while the characteristic notifies, that signal is already the report of the read.
  struct Reads {
    int pending = 0;
    std::optional<ByteData> signalled;  // the last value reported while a read was pending
  };
  struct Connection {
    enum class Phase { connecting, cancelling, connected, disconnecting, failed };
    const CBBackendClient* owner = nullptr;
    std::weak_ptr<CBBackendClient> client;
    std::string path;
    std::uint64_t generation = 0;
    Phase phase = Phase::connecting;
    std::optional<NSError> failure;  // why a failed attempt failed
    // ServicesResolved, and the daemon's objects read again after it.
    bool gattReady = false;
    bool resolving = false;
    // A discoverServices waiting for the GATT objects, with its filter.
    std::optional<std::optional<std::vector<CBUUID>>> servicesWanted;
    std::set<std::uint16_t> notifying;
    std::map<std::uint16_t, Reads> reads;
    std::size_t mtu = 0;  // of this link, once the daemon said; 0 until then
  };
  using Report = std::function<void(CBBackendClient&)>;

  void bluezPresenceChanged(bool present) override;
  void bluezInterfacesAdded(const std::string& path, const BluezInterfaces& added) override;
  void bluezInterfacesRemoved(const std::string& path,
                              const std::vector<std::string>& removed) override;
  void bluezPropertiesChanged(const std::string& path, const std::string& interface,
                              const BluezProperties& changed,
                              const std::vector<std::string>& invalidated) override;

  void call(
      BluezCall call,
      std::function<void(BluezBackend&, const std::optional<BluezError>&, BluezReply&)> reply);
  void synchronise();
  void refreshState();
  std::string adapterPath() const;
  std::string devicePath(const std::string& identifier) const;
  // The identifier of the device at `path` (or of the device above a GATT object).
  std::optional<std::string> identifierOfPath(const std::string& path) const;
  std::string attributePath(const std::string& identifier, std::uint16_t handle) const;
  std::vector<CBBackendService> servicesOf(const std::string& devicePath,
                                           const std::optional<std::vector<CBUUID>>& filter) const;

  void updateDiscovery();
  BluezProperties discoveryFilter() const;
  // The daemon would not discover: every scan ends, with that error.
  void endScans(const NSError& error);
  void deviceChanged(const std::string& path, const BluezProperties& changed);
  void characteristicChanged(const std::string& path, const BluezProperties& changed);
  void reportDiscovery(const std::string& path);

  Connection* link(const std::string& identifier);
  // Delivers `report` later to the client of the link, if the link is still the same by then.
  void reportLater(const std::string& identifier, Report report);
  void reportNow(const std::string& identifier, const Report& report);
  void connectReplied(const std::string& identifier, std::uint64_t generation,
                      const std::optional<BluezError>& error);
  // Forgets the link and reports its end with `error`.
  void endLink(const std::string& identifier, const std::optional<NSError>& error);
  void endAllLinks(const std::optional<NSError>& error);
  // ServicesResolved: reads the device's objects and the link's MTU, then the GATT is ready.
  void resolveGatt(const std::string& identifier);
  void gattResolved(const std::string& identifier);
  void openWriteChannel(const std::string& identifier, const CBBackendCharacteristic& found,
                        const std::string& path);
  // Any thread.
  std::shared_ptr<BluezWriteChannel> channel(const std::string& identifier,
                                             std::uint16_t handle) const;

  RunLoop& loop_;
  std::unique_ptr<BluezBus> bus_;
  const std::string adapterName_;
  BluezObjects objects_;
  bool present_ = false;
  bool synced_ = false;
  bool restarting_ = false;
  std::uint64_t syncGeneration_ = 0;
  CBManagerState state_ = CBManagerState::unknown;
  CBBackendClients clients_;
  bool discovering_ = false;
  bool discoveryBusy_ = false;
  std::optional<BluezProperties> appliedFilter_;
  std::map<std::string, Connection> connections_;
  std::map<std::string, int> advertisedRSSI_;
  std::uint64_t nextGeneration_ = 1;

  // What writers on other threads read.
  mutable std::mutex sharedMutex_;
  std::set<std::string> linked_;
  std::map<std::string, std::map<std::uint16_t, std::shared_ptr<BluezWriteChannel>>> channels_;
};

}  // namespace platform
