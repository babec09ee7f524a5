#include "tools/fake-bluez/FakeDevice.h"

#include <algorithm>
#include <chrono>
#include <variant>

#include "platform/bluetooth/bluez/BluezParsing.h"
#include "tools/fake-bluez/BluezText.h"

namespace fakebluez {

namespace {

using platform::CBCharacteristicWriteType;

// DISCONNECT_TIMER of src/device.c: a Disconnect keeps the link this long before the daemon
// asks the controller to end it.
constexpr auto kDisconnectTimer = std::chrono::seconds(2);

std::vector<std::string> uuidsOf(const platform::AdvertisementData& advertisement) {
  std::vector<std::string> uuids;
  if (auto it = advertisement.find(platform::CBAdvertisementDataServiceUUIDsKey);
      it != advertisement.end()) {
    if (const auto* list = std::get_if<std::vector<platform::CBUUID>>(&it->second)) {
      for (const auto& uuid : *list) {
        uuids.push_back(platform::BluezParsing::uuidText(uuid));
      }
    }
  }
  return uuids;
}

template <typename T>
const T* field(const platform::AdvertisementData& advertisement, const std::string& key) {
  auto it = advertisement.find(key);
  return it == advertisement.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace

FakeDevice::FakeDevice(DeviceContext& context, std::string identifier,
                       const std::optional<std::string>& name,
                       const platform::AdvertisementData& advertisement, int rssi)
    : context_(context),
      identifier_(std::move(identifier)),
      path_(devicePathOf(context.adapterPath, addressOf(identifier_))),
      object_(sdbus::createObject(context.connection, path_)),
      rssi_(rssi),
      uuids_(uuidsOf(advertisement)) {
  if (const auto* power =
          field<std::int64_t>(advertisement, platform::CBAdvertisementDataTxPowerLevelKey)) {
    txPower_ = static_cast<std::int16_t>(*power);
  }
  if (const auto* connectable =
          field<bool>(advertisement, platform::CBAdvertisementDataIsConnectable)) {
    connectable_ = *connectable;
  }
  const std::string& i = kDeviceInterface;
  const std::string address = addressOf(identifier_);
  object_->registerProperty("Address").onInterface(i).withGetter(
      [this] { return addressOf(identifier_); });
  object_->registerProperty("AddressType").onInterface(i).withGetter([] {
    return std::string("public");
  });
  std::string alias = address;
  std::replace(alias.begin(), alias.end(), ':', '-');
  if (name) {
    alias = *name;
    object_->registerProperty("Name").onInterface(i).withGetter([name = *name] { return name; });
  }
  object_->registerProperty("Alias").onInterface(i).withGetter([alias] { return alias; });
  for (const char* flag : {"Paired", "Trusted", "Blocked", "LegacyPairing"}) {
    object_->registerProperty(flag).onInterface(i).withGetter([] { return false; });
  }
  object_->registerProperty("Connected").onInterface(i).withGetter([this] { return isUp(); });
  object_->registerProperty("ServicesResolved").onInterface(i).withGetter([this] {
    return isGattReady();
  });
  object_->registerProperty("UUIDs").onInterface(i).withGetter([this] { return uuids_; });
  object_->registerProperty("Adapter").onInterface(i).withGetter(
      [adapter = context.adapterPath] { return sdbus::ObjectPath(adapter); });
  if (const auto* raw = field<platform::ByteData>(advertisement,
                                                  platform::CBAdvertisementDataManufacturerDataKey);
      raw != nullptr && raw->size() >= 2) {
    // Advertised as the company identifier, little-endian, then its data.
    const auto company = static_cast<std::uint16_t>((*raw)[0] | ((*raw)[1] << 8));
    std::map<std::uint16_t, sdbus::Variant> data{
        {company, sdbus::Variant(std::vector<std::uint8_t>(raw->begin() + 2, raw->end()))}};
    object_->registerProperty("ManufacturerData").onInterface(i).withGetter([data] {
      return data;
    });
  }
  if (const auto* byService = field<std::map<platform::CBUUID, platform::ByteData>>(
          advertisement, platform::CBAdvertisementDataServiceDataKey)) {
    std::map<std::string, sdbus::Variant> data;
    for (const auto& [uuid, bytes] : *byService) {
      data[platform::BluezParsing::uuidText(uuid)] = sdbus::Variant(bytes);
    }
    object_->registerProperty("ServiceData").onInterface(i).withGetter([data] { return data; });
  }
  object_->registerMethod("Connect").onInterface(i).implementedAs(
      [this](sdbus::Result<>&& result) { connect(std::move(result)); });
  object_->registerMethod("Disconnect")
      .onInterface(i)
      .implementedAs([this](sdbus::Result<>&& result) { disconnect(std::move(result)); });
  object_->finishRegistration();
  showHeard(true);
  object_->emitInterfacesAddedSignal();
}

FakeDevice::~FakeDevice() {
  if (disconnectTimer_ != 0) {
    loop().cancel(disconnectTimer_);
  }
}

// RSSI and TxPower exist while the device is heard in a discovery: a second table on the
// device's path, as the MTU of a characteristic.
void FakeDevice::showHeard(bool heard) {
  heard_.reset();
  if (heard) {
    heard_ = sdbus::createObject(connection(), path_);
    heard_->registerProperty("RSSI").onInterface(kDeviceInterface).withGetter([this] {
      return static_cast<std::int16_t>(rssi_);
    });
    if (txPower_) {
      heard_->registerProperty("TxPower").onInterface(kDeviceInterface).withGetter([this] {
        return *txPower_;
      });
    }
    heard_->finishRegistration();
  }
}

void FakeDevice::advertised(int rssi) {
  // With duplicate data on, the daemon reports every advertisement, changed or not.
  rssi_ = rssi;
  if (!heard_) {
    showHeard(true);
    emitChanged(txPower_ ? std::vector<std::string>{"RSSI", "TxPower"}
                         : std::vector<std::string>{"RSSI"});
    return;
  }
  emitChanged({"RSSI"});
}

// tools/ble-emulator/TRACES.md, Discovery: StopDiscovery invalidates RSSI (and TxPower) of every
// device and removes the temporary devices that cannot be connected to.
bool FakeDevice::discoveryStopped() {
  if (!heard_) {
    return false;
  }
  showHeard(false);
  auto signal = object_->createSignal("org.freedesktop.DBus.Properties", "PropertiesChanged");
  signal << kDeviceInterface << std::map<std::string, sdbus::Variant>{}
         << (txPower_ ? std::vector<std::string>{"TxPower", "RSSI"}
                      : std::vector<std::string>{"RSSI"});
  object_->emitSignal(signal);
  return !connectable_ && link_ == Link::down;
}

std::uint16_t FakeDevice::mtu() const {
  return static_cast<std::uint16_t>(
      backend().maximumWriteValueLength(identifier_, CBCharacteristicWriteType::withoutResponse) +
      3);
}

void FakeDevice::emitChanged(const std::vector<std::string>& properties) {
  object_->emitPropertiesChangedSignal(kDeviceInterface, properties);
}

// dev_connect: an LE link that is up already answers at once; a second attempt while one is
// on its way fails as device_connect_le's -EALREADY.
void FakeDevice::connect(sdbus::Result<>&& result) {
  if (link_ == Link::up) {
    result.returnResults();
    return;
  }
  if (link_ == Link::connecting) {
    throw bluezError("Failed", "Operation already in progress");
  }
  // tools/ble-emulator/TRACES.md, Errors: without a powered controller, Connect fails with
  // le-connection-abort-by-local.
  if (!backend().connect(context_.client, identifier_)) {
    throw bluezError("Failed", "le-connection-abort-by-local");
  }
  link_ = Link::connecting;
  // No reply until the link is up: an attempt that never is waits for a Disconnect.
  connecting_ = std::move(result);
}

// device_request_disconnect: a pending Connect fails with br-connection-canceled at once; a link
// is kept for the disconnect timer, and every Disconnect made meanwhile is answered when it ends.
void FakeDevice::disconnect(std::optional<sdbus::Result<>> result) {
  if (link_ == Link::connecting) {
    link_ = Link::down;
    connecting_->returnError(bluezError("Failed", "br-connection-canceled"));
    connecting_.reset();
    backend().cancelConnection(*context_.client, identifier_);
    // tools/ble-emulator/TRACES.md, A cancelled attempt: the controller reports the attempt
    // failed, and the daemon removes the temporary device.
    context_.forget(identifier_);
  }
  if (link_ != Link::up) {
    if (result) {
      result->returnResults();
    }
    return;
  }
  if (result) {
    disconnecting_.push_back(std::move(*result));
  }
  if (disconnectTimer_ == 0) {
    disconnectTimer_ = loop().schedule(kDisconnectTimer, [this] { disconnectTimerFired(); });
  }
}

void FakeDevice::disconnectTimerFired() {
  disconnectTimer_ = 0;
  backend().cancelConnection(*context_.client, identifier_);
}

void FakeDevice::remove(sdbus::Result<>&& result, std::function<void()> gone) {
  // remove_device: a connected device is disconnected first, and goes once its link is down.
  if (link_ == Link::up) {
    removeWhenDown_ = std::move(gone);
    disconnect(std::move(result));
    return;
  }
  disconnect(std::nullopt);
  result.returnResults();
  gone();
}

void FakeDevice::unpublish() {
  for (auto& [handle, characteristic] : characteristics_) {
    characteristic->unpublish();
  }
  for (auto& service : services_) {
    service->emitInterfacesRemovedSignal();
  }
  object_->emitInterfacesRemovedSignal();
}

void FakeDevice::clientLeft(const std::string& name) {
  for (auto& [handle, characteristic] : characteristics_) {
    characteristic->clientLeft(name);
  }
}

void FakeDevice::didConnect() {
  if (link_ != Link::connecting) {
    return;
  }
  link_ = Link::up;
  resolved_ = false;
  ++linkGeneration_;
  for (auto& [handle, characteristic] : characteristics_) {
    characteristic->linkUp();
  }
  emitChanged({"Connected"});
  // att_connect_cb answers Connect once the ATT channel is up, Connected signalled before it;
  // the GATT client then starts (tools/ble-emulator/TRACES.md, Connect).
  if (connecting_) {
    connecting_->returnResults();
    connecting_.reset();
  }
  resolveServices();
}

void FakeDevice::resolveServices() {
  if (gattKnown_) {
    // The cached objects serve the new link once the client is ready on it, a moment later.
    loop().post([this, generation = linkGeneration_] {
      if (isUp() && generation == linkGeneration_) {
        servicesResolved();
      }
    });
    return;
  }
  resolving_ = true;
  backend().discoverServices(identifier_, std::nullopt);
}

// att_connect_cb on a failed ATT connection: every error but a local abort becomes
// -ECONNABORTED, which btd_error_le_conn_from_errno names le-connection-abort-by-local.
void FakeDevice::didFailToConnect() {
  link_ = Link::down;
  if (connecting_) {
    connecting_->returnError(bluezError("Failed", "le-connection-abort-by-local"));
    connecting_.reset();
    context_.forget(identifier_);
  }
}

void FakeDevice::didDisconnect() {
  if (link_ == Link::connecting) {
    didFailToConnect();
    return;
  }
  if (link_ != Link::up) {
    return;
  }
  linkEnded();
}

// device_remove_connection; tools/ble-emulator/TRACES.md, Disconnect and Link loss: after a
// Disconnect (or RemoveDevice), ServicesResolved turns false just before the reply and Connected
// just after; a link lost (or ended by power-off) takes both down in one signal, then what was in
// flight fails.
void FakeDevice::linkEnded() {
  link_ = Link::down;
  resolving_ = false;
  if (disconnectTimer_ != 0) {
    loop().cancel(disconnectTimer_);
    disconnectTimer_ = 0;
  }
  commands_.clear();
  requests_.clear();
  requestPending_ = false;
  const bool wasResolved = std::exchange(resolved_, false);
  if (!disconnecting_.empty()) {
    if (wasResolved) {
      emitChanged({"ServicesResolved"});
    }
    for (auto& reply : disconnecting_) {
      reply.returnResults();
    }
    disconnecting_.clear();
    emitChanged({"Connected"});
  } else {
    emitChanged(wasResolved ? std::vector<std::string>{"ServicesResolved", "Connected"}
                            : std::vector<std::string>{"Connected"});
  }
  for (auto& [handle, characteristic] : characteristics_) {
    characteristic->linkDown();
  }
  if (removeWhenDown_) {
    std::exchange(removeWhenDown_, nullptr)();
  }
}

void FakeDevice::didDiscoverServices(const std::vector<platform::CBBackendService>& services) {
  if (!resolving_) {
    return;
  }
  servicesToResolve_ = services.size();
  for (const auto& service : services) {
    const std::string path = attributePathOf(path_, "service", service.handle);
    auto object = sdbus::createObject(connection(), path);
    const std::string& i = kServiceInterface;
    object->registerProperty("UUID").onInterface(i).withGetter(
        [uuid = platform::BluezParsing::uuidText(service.uuid)] { return uuid; });
    object->registerProperty("Device").onInterface(i).withGetter(
        [device = path_] { return sdbus::ObjectPath(device); });
    object->registerProperty("Primary").onInterface(i).withGetter([] { return true; });
    object->registerProperty("Includes").onInterface(i).withGetter([] {
      return std::vector<sdbus::ObjectPath>{};
    });
    object->finishRegistration();
    services_.push_back(std::move(object));
    serviceUUIDs_.push_back(platform::BluezParsing::uuidText(service.uuid));
    backend().discoverCharacteristics(identifier_, service.handle, std::nullopt);
  }
  if (services.empty()) {
    servicesResolved();
  }
}

void FakeDevice::didDiscoverCharacteristics(
    std::uint16_t serviceHandle, const std::vector<platform::CBBackendCharacteristic>& found) {
  if (!resolving_ || servicesToResolve_ == 0) {
    return;
  }
  const std::string servicePath = attributePathOf(path_, "service", serviceHandle);
  for (const auto& c : found) {
    auto characteristic = std::make_unique<FakeCharacteristic>(
        *this, attributePathOf(servicePath, "char", c.handle), servicePath, c);
    characteristics_[c.handle] = std::move(characteristic);
  }
  if (--servicesToResolve_ == 0) {
    servicesResolved();
  }
}

// gatt_client_ready_cb, device_svc_resolved; tools/ble-emulator/TRACES.md, Connect: on the
// first link ServicesResolved and the services' UUIDs change in one batch of property changes,
// so in one signal; on a later one ServicesResolved comes alone. The daemon makes the GATT
// objects before it sets ServicesResolved, but gdbus sends their InterfacesAdded and the device's
// PropertiesChanged from idle callbacks of their own (or all at once before a reply it sends
// meanwhile), in no fixed order: the trace saw ServicesResolved first. The fake always takes that
// order, the one a client can get wrong; its objects are in GetManagedObjects before it.
void FakeDevice::servicesResolved() {
  const bool first = !gattKnown_;
  resolving_ = false;
  gattKnown_ = true;
  resolved_ = true;
  if (first) {
    // From now on the device's UUIDs are those of its services, in sorted order.
    std::sort(serviceUUIDs_.begin(), serviceUUIDs_.end());
    serviceUUIDs_.erase(std::unique(serviceUUIDs_.begin(), serviceUUIDs_.end()),
                        serviceUUIDs_.end());
    uuids_ = serviceUUIDs_;
  }
  for (auto& [handle, characteristic] : characteristics_) {
    characteristic->gattReady();
  }
  emitChanged(first ? std::vector<std::string>{"ServicesResolved", "UUIDs"}
                    : std::vector<std::string>{"ServicesResolved"});
  if (first) {
    // Parents first, as gdbus sends them.
    for (auto& service : services_) {
      service->emitInterfacesAddedSignal();
    }
    for (auto& [handle, characteristic] : characteristics_) {
      characteristic->announce();
    }
  }
}

FakeCharacteristic* FakeDevice::characteristic(std::uint16_t handle) {
  auto it = characteristics_.find(handle);
  return it == characteristics_.end() ? nullptr : it->second.get();
}

void FakeDevice::queueCommand(std::uint16_t handle, platform::ByteData data) {
  commands_.push_back({handle, std::move(data)});
  pump();
}

void FakeDevice::queueRequest(std::uint16_t handle, platform::ByteData data) {
  requests_.push_back({handle, std::move(data)});
  pump();
}

void FakeDevice::didWrite(std::uint16_t handle, const std::optional<platform::NSError>& error) {
  requestPending_ = false;
  if (auto* c = characteristic(handle)) {
    c->written(error);
  }
  pump();
}

// pick_next_send_op of src/shared/att.c: the write queue (commands) goes first, then one request
// at a time, only while none is pending. A command that finds the controller full waits for room.
void FakeDevice::pump() {
  while (isUp()) {
    if (!commands_.empty()) {
      if (!backend().canSendWriteWithoutResponse(identifier_)) {
        return;
      }
      Write write = std::move(commands_.front());
      commands_.pop_front();
      backend().writeValue(identifier_, write.handle, write.data,
                           CBCharacteristicWriteType::withoutResponse);
      continue;
    }
    if (requestPending_ || requests_.empty()) {
      return;
    }
    Write write = std::move(requests_.front());
    requests_.pop_front();
    requestPending_ = true;
    backend().writeValue(identifier_, write.handle, write.data,
                         CBCharacteristicWriteType::withResponse);
  }
}

}  // namespace fakebluez
