#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackend.h"
#include "tools/fake-bluez/FakeCharacteristic.h"

namespace fakebluez {

// What a device needs of the daemon around it.
struct DeviceContext {
  platform::RunLoop& loop;
  sdbus::IConnection& connection;
  platform::CBBackend& backend;
  std::shared_ptr<platform::CBBackendClient> client;  // the daemon, as the radio's client
  std::string adapterPath;
  // Removes a temporary device from the daemon (its objects first), later.
  std::function<void(const std::string& identifier)> forget;
};

// One org.bluez.Device1 object over a simulated peripheral, with its GATT objects once resolved,
// as src/device.c of bluetoothd 5.66 serves it:
// - Connect is answered once the link is up, before the GATT client is ready; ServicesResolved
//   (with the UUIDs of the services, in the same signal) follows when it is, and the GATT
//   objects' InterfacesAdded after it.
// - Disconnect keeps the link for the daemon's 2-second disconnect timer, then answers once the
//   link is down; Connected and ServicesResolved then turn false in one signal.
// - The GATT objects stay after the link ends, as the daemon's cache does, and a later link
//   resolves from them. A failed or cancelled attempt removes the (temporary) device.
// - Writes leave as bt_att queues them: commands first, then one request at a time.
class FakeDevice {
 public:
  FakeDevice(DeviceContext& context, std::string identifier, const std::optional<std::string>& name,
             const platform::AdvertisementData& advertisement, int rssi);
  ~FakeDevice();
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  const std::string& path() const { return path_; }
  void advertised(int rssi);
  // The discovery ended: the signal strength is forgotten. True when the device goes with it
  // (a temporary one that cannot be connected to).
  bool discoveryStopped();
  // Adapter1.RemoveDevice: `gone` runs once the device may go (its link down first).
  void remove(sdbus::Result<>&& result, std::function<void()> gone);
  // Ends the device's objects: InterfacesRemoved for the GATT objects and the device.
  void unpublish();
  // A client left the bus.
  void clientLeft(const std::string& name);

  // Reports of the simulated radio for this peripheral.
  void didConnect();
  void didFailToConnect();
  void didDisconnect();
  void didDiscoverServices(const std::vector<platform::CBBackendService>& services);
  void didDiscoverCharacteristics(std::uint16_t serviceHandle,
                                  const std::vector<platform::CBBackendCharacteristic>& found);
  FakeCharacteristic* characteristic(std::uint16_t handle);
  void didWrite(std::uint16_t handle, const std::optional<platform::NSError>& error);
  // The link has room again.
  void ready() { pump(); }

  // For the characteristics.
  bool isUp() const { return link_ == Link::up; }
  bool isDisconnecting() const { return disconnectTimer_ != 0; }
  bool isGattReady() const { return isUp() && resolved_; }
  platform::CBBackend& backend() const { return context_.backend; }
  sdbus::IConnection& connection() const { return context_.connection; }
  platform::RunLoop& loop() const { return context_.loop; }
  const std::string& identifier() const { return identifier_; }
  std::uint16_t mtu() const;
  void queueCommand(std::uint16_t handle, platform::ByteData data);
  void queueRequest(std::uint16_t handle, platform::ByteData data);

 private:
  enum class Link { down, connecting, up };
  struct Write {
    std::uint16_t handle = 0;
    platform::ByteData data;
  };

  void connect(sdbus::Result<>&& result);
  void disconnect(std::optional<sdbus::Result<>> result);
  void disconnectTimerFired();
  void resolveServices();
  void servicesResolved();
  void linkEnded();
  void showHeard(bool heard);
  void pump();
  void emitChanged(const std::vector<std::string>& properties);

  DeviceContext& context_;
  const std::string identifier_;
  const std::string path_;
  std::unique_ptr<sdbus::IObject> object_;
  std::unique_ptr<sdbus::IObject> heard_;  // RSSI and TxPower, while heard in a discovery
  int rssi_;
  std::optional<std::int16_t> txPower_;
  bool connectable_ = true;
  std::vector<std::string> uuids_;         // advertised, then those of the services
  std::vector<std::string> serviceUUIDs_;  // found while resolving
  Link link_ = Link::down;
  bool resolved_ = false;
  std::uint64_t linkGeneration_ = 0;
  std::optional<sdbus::Result<>> connecting_;
  std::vector<sdbus::Result<>> disconnecting_;  // Disconnect and RemoveDevice calls
  platform::RunLoop::TimerId disconnectTimer_ = 0;
  std::function<void()> removeWhenDown_;
  std::vector<std::unique_ptr<sdbus::IObject>> services_;
  std::map<std::uint16_t, std::unique_ptr<FakeCharacteristic>> characteristics_;
  std::size_t servicesToResolve_ = 0;
  bool resolving_ = false;
  bool gattKnown_ = false;  // the GATT objects exist: a later link resolves from them
  std::deque<Write> commands_;
  std::deque<Write> requests_;
  bool requestPending_ = false;
};

}  // namespace fakebluez
