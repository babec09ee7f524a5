#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <deque>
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
};

// A write on its way to the link, in the order the writer made it.
struct QueuedWrite {
  std::uint16_t handle = 0;
  platform::ByteData data;
  platform::CBCharacteristicWriteType type = platform::CBCharacteristicWriteType::withoutResponse;
  std::optional<sdbus::Result<>> reply;  // a command's WriteValue: answered once the link took it
};

// One org.bluez.Device1 object over a simulated peripheral, with its GATT objects once resolved.
// Connect replies once the services are resolved; a Disconnect during the attempt fails it with
// br-connection-canceled. The GATT objects stay after the link ends, as bluetoothd's cache does.
class FakeDevice {
 public:
  FakeDevice(DeviceContext& context, std::string identifier, const std::optional<std::string>& name,
             const platform::AdvertisementData& advertisement, int rssi);
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  void advertised(int rssi);

  // Reports of the simulated radio for this peripheral.
  void didConnect();
  void didFailToConnect(const std::optional<platform::NSError>& error);
  void didDisconnect(const std::optional<platform::NSError>& error);
  void didDiscoverServices(const std::vector<platform::CBBackendService>& services);
  void didDiscoverCharacteristics(std::uint16_t serviceHandle,
                                  const std::vector<platform::CBBackendCharacteristic>& found);
  FakeCharacteristic* characteristic(std::uint16_t handle);
  // The link has room again.
  void ready() { pump(); }

  // For the characteristics.
  bool isUp() const { return link_ == Link::up; }
  platform::CBBackend& backend() const { return context_.backend; }
  sdbus::IConnection& connection() const { return context_.connection; }
  platform::RunLoop& loop() const { return context_.loop; }
  const std::string& identifier() const { return identifier_; }
  std::uint16_t mtu() const;
  // Whether a write without response would go straight to the link.
  bool canTake() const;
  void send(QueuedWrite write);
  void drainSockets();

 private:
  enum class Link { down, connecting, up, disconnecting };

  void connect(sdbus::Result<>&& result);
  void disconnect(sdbus::Result<>&& result);
  void pump();
  void servicesResolved();
  void setLink(bool connected, bool resolved);

  DeviceContext& context_;
  const std::string identifier_;
  const std::string path_;
  std::unique_ptr<sdbus::IObject> object_;
  int rssi_;
  Link link_ = Link::down;
  bool connected_ = false;
  bool resolved_ = false;
  std::optional<sdbus::Result<>> connecting_;
  std::vector<sdbus::Result<>> disconnecting_;
  std::vector<std::unique_ptr<sdbus::IObject>> services_;
  std::map<std::uint16_t, std::unique_ptr<FakeCharacteristic>> characteristics_;
  std::size_t servicesToResolve_ = 0;
  bool resolving_ = false;
  bool gattKnown_ = false;  // the GATT objects exist: a later link resolves at once
  std::deque<QueuedWrite> writes_;
};

}  // namespace fakebluez
