#include "tools/fake-bluez/FakeDevice.h"

#include <algorithm>
#include <variant>

#include "tools/fake-bluez/BluezText.h"

namespace fakebluez {

namespace {

using platform::CBCharacteristicWriteType;

std::vector<std::string> uuidsOf(const platform::AdvertisementData& advertisement) {
  std::vector<std::string> uuids;
  if (auto it = advertisement.find(platform::CBAdvertisementDataServiceUUIDsKey);
      it != advertisement.end()) {
    if (const auto* list = std::get_if<std::vector<platform::CBUUID>>(&it->second)) {
      for (const auto& uuid : *list) {
        uuids.push_back(uuidText(uuid));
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
      rssi_(rssi) {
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
  object_->registerProperty("Connected").onInterface(i).withGetter([this] { return connected_; });
  object_->registerProperty("ServicesResolved").onInterface(i).withGetter([this] {
    return resolved_;
  });
  object_->registerProperty("UUIDs").onInterface(i).withGetter(
      [uuids = uuidsOf(advertisement)] { return uuids; });
  object_->registerProperty("Adapter").onInterface(i).withGetter(
      [adapter = context.adapterPath] { return sdbus::ObjectPath(adapter); });
  object_->registerProperty("RSSI").onInterface(i).withGetter(
      [this] { return static_cast<std::int16_t>(rssi_); });
  if (const auto* power =
          field<std::int64_t>(advertisement, platform::CBAdvertisementDataTxPowerLevelKey)) {
    object_->registerProperty("TxPower").onInterface(i).withGetter(
        [power = static_cast<std::int16_t>(*power)] { return power; });
  }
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
      data[uuidText(uuid)] = sdbus::Variant(bytes);
    }
    object_->registerProperty("ServiceData").onInterface(i).withGetter([data] { return data; });
  }
  object_->registerMethod("Connect").onInterface(i).implementedAs(
      [this](sdbus::Result<>&& result) { connect(std::move(result)); });
  object_->registerMethod("Disconnect")
      .onInterface(i)
      .implementedAs([this](sdbus::Result<>&& result) { disconnect(std::move(result)); });
  object_->finishRegistration();
  object_->emitInterfacesAddedSignal();
}

void FakeDevice::advertised(int rssi) {
  // With duplicate data on, the daemon reports every advertisement, changed or not.
  rssi_ = rssi;
  object_->emitPropertiesChangedSignal(kDeviceInterface, {"RSSI"});
}

std::uint16_t FakeDevice::mtu() const {
  return static_cast<std::uint16_t>(
      backend().maximumWriteValueLength(identifier_, CBCharacteristicWriteType::withoutResponse) +
      3);
}

void FakeDevice::connect(sdbus::Result<>&& result) {
  if (link_ == Link::up && !connecting_) {
    throw bluezError("AlreadyConnected", "Already Connected");
  }
  if (link_ != Link::down) {
    throw bluezError("InProgress", "In Progress");
  }
  if (!backend().connect(context_.client, identifier_)) {
    throw bluezError("NotReady", "Resource Not Ready");
  }
  link_ = Link::connecting;
  // No reply until the peripheral answers: an attempt that never does waits for a Disconnect.
  connecting_ = std::move(result);
}

void FakeDevice::disconnect(sdbus::Result<>&& result) {
  if (link_ == Link::down) {
    result.returnResults();
    return;
  }
  disconnecting_.push_back(std::move(result));
  if (link_ != Link::disconnecting) {
    link_ = Link::disconnecting;
    backend().cancelConnection(*context_.client, identifier_);
  }
}

void FakeDevice::didConnect() {
  if (link_ != Link::connecting) {
    return;
  }
  link_ = Link::up;
  setLink(true, false);
  if (!gattKnown_ && !resolving_) {
    resolving_ = true;
    backend().discoverServices(identifier_, std::nullopt);
    return;
  }
  servicesResolved();
}

void FakeDevice::didFailToConnect(const std::optional<platform::NSError>& error) {
  link_ = Link::down;
  if (connecting_) {
    connecting_->returnError(bluezError(
        "Failed", error ? "le-connection-unknown: " + error->message() : "le-connection-unknown"));
    connecting_.reset();
  }
}

void FakeDevice::didDisconnect(const std::optional<platform::NSError>&) {
  const bool asked = !disconnecting_.empty();
  link_ = Link::down;
  resolving_ = false;
  for (auto& [handle, characteristic] : characteristics_) {
    characteristic->linkDown();
  }
  for (auto& write : writes_) {
    if (write.reply) {
      write.reply->returnError(bluezError("Failed", "Not connected"));
    }
  }
  writes_.clear();
  setLink(false, false);
  if (connecting_) {
    connecting_->returnError(
        bluezError("Failed", asked ? "br-connection-canceled" : "le-connection-abort-by-remote"));
    connecting_.reset();
  }
  for (auto& reply : disconnecting_) {
    reply.returnResults();
  }
  disconnecting_.clear();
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
        [uuid = uuidText(service.uuid)] { return uuid; });
    object->registerProperty("Primary").onInterface(i).withGetter([] { return true; });
    object->registerProperty("Handle").onInterface(i).withGetter(
        [handle = service.handle] { return handle; });
    object->registerProperty("Device").onInterface(i).withGetter(
        [device = path_] { return sdbus::ObjectPath(device); });
    object->finishRegistration();
    object->emitInterfacesAddedSignal();
    services_.push_back(std::move(object));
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
    characteristic->announce();
    characteristics_[c.handle] = std::move(characteristic);
  }
  if (--servicesToResolve_ == 0) {
    servicesResolved();
  }
}

void FakeDevice::servicesResolved() {
  resolving_ = false;
  gattKnown_ = true;
  setLink(true, true);
  if (connecting_) {
    connecting_->returnResults();
    connecting_.reset();
  }
}

FakeCharacteristic* FakeDevice::characteristic(std::uint16_t handle) {
  auto it = characteristics_.find(handle);
  return it == characteristics_.end() ? nullptr : it->second.get();
}

bool FakeDevice::canTake() const {
  return isUp() && writes_.empty() && backend().canSendWriteWithoutResponse(identifier_);
}

void FakeDevice::send(QueuedWrite write) {
  writes_.push_back(std::move(write));
  pump();
}

void FakeDevice::pump() {
  while (isUp() && !writes_.empty()) {
    QueuedWrite& write = writes_.front();
    // A write without response that finds the link full waits for its ready report.
    if (write.type == CBCharacteristicWriteType::withoutResponse &&
        !backend().canSendWriteWithoutResponse(identifier_)) {
      return;
    }
    QueuedWrite taken = std::move(write);
    writes_.pop_front();
    backend().writeValue(identifier_, taken.handle, taken.data, taken.type);
    if (taken.reply) {
      taken.reply->returnResults();
    }
  }
}

void FakeDevice::drainSockets() {
  for (auto& [handle, characteristic] : characteristics_) {
    characteristic->drainSocket();
  }
}

void FakeDevice::setLink(bool connected, bool resolved) {
  std::vector<std::string> changed;
  if (connected != connected_) {
    connected_ = connected;
    changed.emplace_back("Connected");
  }
  if (resolved != resolved_) {
    resolved_ = resolved;
    changed.emplace_back("ServicesResolved");
  }
  if (!changed.empty()) {
    object_->emitPropertiesChangedSignal(kDeviceInterface, changed);
  }
}

}  // namespace fakebluez
