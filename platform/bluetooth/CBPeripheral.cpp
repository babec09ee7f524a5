/*
 * Sends attribute requests to the backend by identifier and handle, and applies the reports that
 * come back. Each report first updates the cached services, characteristics or values, then calls
 * the delegate if it still exists. Discovery has an order: characteristics are accepted only for a
 * service already listed, and value, write and notification reports only for a characteristic
 * already listed. Objects are kept by handle and reused, so pointers held by callers stay current
 * across repeated discovery.
 */
#include "platform/bluetooth/CBPeripheral.h"

#include <algorithm>

#include "platform/bluetooth/CBBackend.h"
#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBPeripheralDelegate.h"
#include "platform/bluetooth/CBService.h"

namespace platform {

namespace {

const char* stateName(CBPeripheralState state) {
  switch (state) {
    case CBPeripheralState::disconnected:
      return "disconnected";
    case CBPeripheralState::connecting:
      return "connecting";
    case CBPeripheralState::connected:
      return "connected";
    case CBPeripheralState::disconnecting:
      return "disconnecting";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "unknown";
}

}  // namespace

CBPeripheral::CBPeripheral(std::string identifier, std::optional<std::string> name,
                           std::shared_ptr<CBBackend> backend)
    : identifier_(std::move(identifier)), backend_(std::move(backend)), name_(std::move(name)) {}

void CBPeripheral::discoverServices(const std::optional<std::vector<CBUUID>>& serviceUUIDs) {
  backend_->discoverServices(identifier_, serviceUUIDs);
}

void CBPeripheral::discoverCharacteristics(
    const std::optional<std::vector<CBUUID>>& characteristicUUIDs,
    const std::shared_ptr<CBService>& service) {
  // Handles are unique only within one peripheral, so a service of another one could name an
  // unrelated attribute here. Such a service, or null, is ignored without a report.
  if (!service || service->peripheral().get() != this) {
    return;
  }
  backend_->discoverCharacteristics(identifier_, service->handle(), characteristicUUIDs);
}

void CBPeripheral::setNotifyValue(bool enabled,
                                  const std::shared_ptr<CBCharacteristic>& characteristic) {
  // handleOf gives 0 for a characteristic that is null or not ours, and the request is then
  // dropped. The notifying flag stays unchanged until didUpdateNotificationState confirms the new
  // state.
  if (const std::uint16_t handle = handleOf(characteristic)) {
    backend_->setNotifyValue(identifier_, handle, enabled);
  }
}

void CBPeripheral::readValueForCharacteristic(
    const std::shared_ptr<CBCharacteristic>& characteristic) {
  if (const std::uint16_t handle = handleOf(characteristic)) {
    // The result comes back through didUpdateValue, which stores it before the delegate is told.
    backend_->readValue(identifier_, handle);
  }
}

void CBPeripheral::readRSSI() {
  backend_->readRSSI(identifier_);
}

void CBPeripheral::writeValue(const ByteData& data,
                              const std::shared_ptr<CBCharacteristic>& characteristic,
                              CBCharacteristicWriteType type) {
  if (const std::uint16_t handle = handleOf(characteristic)) {
    // The cached value is not touched by a write, neither here nor when didWriteValue reports the
    // outcome.
    backend_->writeValue(identifier_, handle, data, type);
  }
}

bool CBPeripheral::canSendWriteWithoutResponse() const {
  return backend_->canSendWriteWithoutResponse(identifier_);
}

std::size_t CBPeripheral::maximumWriteValueLengthForType(CBCharacteristicWriteType type) const {
  return backend_->maximumWriteValueLength(identifier_, type);
}

void CBPeripheral::setState(CBPeripheralState state) {
  state_ = state;
  if (state == CBPeripheralState::disconnected) {
    // Subscriptions do not outlive the link.
    for (const auto& [handle, characteristic] : characteristics_) {
      // The delegate gets no notification report for this. The characteristics themselves and
      // their last values are kept.
      characteristic->setNotifying(false);
    }
  }
}

void CBPeripheral::didDiscoverServices(const std::vector<CBBackendService>& services,
                                       const std::optional<NSError>& error) {
  // Merges by handle: with 1 and 12 listed, a report of 12 and 20 adds only 20. Services absent
  // from the report stay, so a discovery limited to some UUIDs does not lose earlier results.
  for (const CBBackendService& found : services) {
    const bool known = std::any_of(services_.begin(), services_.end(),
                                   [&](const auto& s) { return s->handle() == found.handle; });
    if (!known) {
      // The service gets a weak link back, because the peripheral owns its services and a strong
      // one would keep both alive forever.
      services_.push_back(std::make_shared<CBService>(found.uuid, found.handle, weak_from_this()));
    }
  }
  // New services were appended, so a later find with a lower handle would otherwise sit at the
  // end.
  std::sort(services_.begin(), services_.end(),
            [](const auto& a, const auto& b) { return a->handle() < b->handle(); });
  // Called with or without an error, and also when nothing new was found, so the caller learns
  // that the request has ended.
  if (auto delegate = delegate_.lock()) {
    delegate->peripheralDidDiscoverServices(shared_from_this(), error);
  }
}

void CBPeripheral::didDiscoverCharacteristics(
    std::uint16_t serviceHandle, const std::vector<CBBackendCharacteristic>& characteristics,
    const std::optional<NSError>& error) {
  auto it = std::find_if(services_.begin(), services_.end(),
                         [&](const auto& s) { return s->handle() == serviceHandle; });
  // Without a listed service there is nothing to attach the characteristics to, so the report ends
  // here and the delegate is not called.
  if (it == services_.end()) {
    return;
  }
  const std::shared_ptr<CBService>& service = *it;
  for (const CBBackendCharacteristic& found : characteristics) {
    // One map covers all services because handles are unique in the peripheral. A characteristic
    // found again keeps its object, and with it the last value and notifying flag.
    if (characteristics_.count(found.handle) != 0) {
      continue;
    }
    auto characteristic =
        std::make_shared<CBCharacteristic>(found.uuid, found.handle, found.properties, service);
    // The map and the service's list share one object: the map finds it by handle when reports
    // arrive. This copy must come before the move below, which empties the local pointer.
    characteristics_.emplace(found.handle, characteristic);
    service->characteristics_.push_back(std::move(characteristic));
  }
  std::sort(service->characteristics_.begin(), service->characteristics_.end(),
            [](const auto& a, const auto& b) { return a->handle() < b->handle(); });
  if (auto delegate = delegate_.lock()) {
    delegate->peripheralDidDiscoverCharacteristicsForServiceError(shared_from_this(), service,
                                                                  error);
  }
}

void CBPeripheral::didUpdateNotificationState(std::uint16_t handle, bool notifying,
                                              const std::optional<NSError>& error) {
  auto characteristic = characteristicFor(handle);
  if (!characteristic) {
    return;
  }
  // After a failed request the flag keeps its earlier setting, while the delegate still receives
  // the error.
  if (!error) {
    characteristic->setNotifying(notifying);
  }
  if (auto delegate = delegate_.lock()) {
    delegate->peripheralDidUpdateNotificationStateForCharacteristicError(shared_from_this(),
                                                                         characteristic, error);
  }
}

void CBPeripheral::didUpdateValue(std::uint16_t handle, const ByteData& value,
                                  const std::optional<NSError>& error) {
  auto characteristic = characteristicFor(handle);
  if (!characteristic) {
    return;
  }
  // On failure the earlier value stays, so a delegate must look at the error before taking value()
  // as new. On success the value is stored first, so the callback can read it.
  if (!error) {
    characteristic->setValue(value);
  }
  if (auto delegate = delegate_.lock()) {
    delegate->peripheralDidUpdateValueForCharacteristicError(shared_from_this(), characteristic,
                                                             error);
  }
}

void CBPeripheral::didWriteValue(std::uint16_t handle, const std::optional<NSError>& error) {
  auto characteristic = characteristicFor(handle);
  if (!characteristic) {
    return;
  }
  if (auto delegate = delegate_.lock()) {
    delegate->peripheralDidWriteValueForCharacteristicError(shared_from_this(), characteristic,
                                                            error);
  }
}

void CBPeripheral::isReadyToSendWriteWithoutResponse() {
  if (auto delegate = delegate_.lock()) {
    delegate->peripheralIsReadyToSendWriteWithoutResponse(shared_from_this());
  }
}

void CBPeripheral::didReadRSSI(int rssi, const std::optional<NSError>& error) {
  if (auto delegate = delegate_.lock()) {
    delegate->peripheralDidReadRSSIError(shared_from_this(), rssi, error);
  }
}

// Null for a handle that no characteristic discovery has listed, which makes the reports above
// drop it.
std::shared_ptr<CBCharacteristic> CBPeripheral::characteristicFor(std::uint16_t handle) const {
  auto it = characteristics_.find(handle);
  return it == characteristics_.end() ? nullptr : it->second;
}

// Uses 0 to mean "no usable handle", so callers can test the result directly.
std::uint16_t CBPeripheral::handleOf(
    const std::shared_ptr<CBCharacteristic>& characteristic) const {
  if (!characteristic) {
    return 0;
  }
  // Only weak links are read here, so this is safe from the write worker too.
  auto service = characteristic->service();
  // Ownership is checked by going from the characteristic to its service to its peripheral; a link
  // that has expired counts as not ours.
  if (!service || service->peripheral().get() != this) {
    return 0;
  }
  return characteristic->handle();
}

std::string describe(const CBPeripheral& peripheral) {
  std::string text;
  appendDescription(text, peripheral);
  return text;
}

void appendDescription(std::string& out, const CBPeripheral& peripheral) {
  out += "<CBPeripheral: name = ";
  const auto& name = peripheral.name();
  // Both branches are views, so the name is appended without first being copied into a temporary
  // string.
  out += name ? std::string_view(*name) : std::string_view("(null)");
  out += ", identifier = ";
  out += peripheral.identifier();
  out += ", state = ";
  out += stateName(peripheral.state());
  out += '>';
}

}  // namespace platform
