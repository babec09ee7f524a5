/*
 * Carries requests to the backend and brings its reports back to the delegate. A scan, connect or
 * cancel call goes to the backend with the nested client, and the outcome arrives later through
 * that same client, which updates the manager or the peripheral first and then tells the delegate.
 * The shared state is the map of peripherals by identifier: discovery and retrieval fill it, and
 * connection and attribute reports are looked up in it. A peripheral must therefore have been
 * discovered or retrieved through this manager before it can be connected.
 */
#include "platform/bluetooth/CBCentralManager.h"

#include <stdexcept>

#include "platform/bluetooth/CBPeripheral.h"
#include "platform/foundation/CFUUID.h"

namespace platform {

// Receives the backend's reports and routes them to the manager and its peripherals. It
// outlives the manager in posted reports, so it holds the manager by a pointer that the
// manager clears when it goes.
class CBCentralManager::Client final : public CBBackendClient {
 public:
  explicit Client(CBCentralManager* owner) : owner_(owner) {}
  // Every report checks the owner, directly or through known(), so after this call late reports
  // return without effect.
  void detach() { owner_ = nullptr; }

  void backendDidUpdateState(CBManagerState state) override {
    if (!owner_)
      return;
    // Stored before the delegate is called, so state() read inside the callback already gives the
    // new value.
    owner_->state_ = state;
    // The delegate is held weakly: locking keeps it alive for the call, and if it is gone the
    // state is still recorded.
    if (auto delegate = owner_->delegate_.lock()) {
      delegate->centralManagerDidUpdateState(*owner_);
    }
  }

  void backendDidDiscover(const std::string& identifier, const std::optional<std::string>& name,
                          const AdvertisementData& advertisement, int rssi) override {
    if (!owner_)
      return;
    // Repeated advertisements from one identifier give the same object, and being in the map is
    // what lets connectPeripheral accept it later.
    auto peripheral = owner_->peripheralFor(identifier, name);
    // peripheralFor uses the name only when it makes the object, so the name in a later
    // advertisement has to be passed on here.
    peripheral->setName(name);
    if (auto delegate = owner_->delegate_.lock()) {
      delegate->centralManagerDidDiscoverPeripheralAdvertisementDataRSSI(*owner_, peripheral,
                                                                         advertisement, rssi);
    }
  }

  // Only records the error; no delegate call is made, so callers learn of it through scanError().
  void backendDidStopScan(const NSError& error) override {
    if (owner_)
      owner_->scanError_ = error;
  }

  void backendDidConnect(const std::string& identifier) override {
    // A null result also covers a detached owner, which is why owner_ can be used below without
    // its own check. The later reports rely on the same rule.
    auto peripheral = known(identifier);
    if (!peripheral)
      return;
    peripheral->setState(CBPeripheralState::connected);
    if (auto delegate = owner_->delegate_.lock()) {
      delegate->centralManagerDidConnectPeripheral(*owner_, peripheral);
    }
  }

  void backendDidFailToConnect(const std::string& identifier,
                               const std::optional<NSError>& error) override {
    auto peripheral = known(identifier);
    if (!peripheral)
      return;
    // Takes back the connecting state set by connectPeripheral, before the delegate hears of the
    // failure.
    peripheral->setState(CBPeripheralState::disconnected);
    if (auto delegate = owner_->delegate_.lock()) {
      delegate->centralManagerDidFailToConnectPeripheralError(*owner_, peripheral, error);
    }
  }

  void backendDidDisconnect(const std::string& identifier,
                            const std::optional<NSError>& error) override {
    auto peripheral = known(identifier);
    if (!peripheral)
      return;
    // Set first, so the delegate sees a disconnected peripheral whose characteristics no longer
    // count as notifying.
    peripheral->setState(CBPeripheralState::disconnected);
    if (auto delegate = owner_->delegate_.lock()) {
      delegate->centralManagerDidDisconnectPeripheralError(*owner_, peripheral, error);
    }
  }

  void backendDidDiscoverServices(const std::string& identifier,
                                  const std::vector<CBBackendService>& services,
                                  const std::optional<NSError>& error) override {
    // From here on the reports concern the peripheral's own contents, so it updates itself and
    // calls its own delegate, not the manager's. Reports for an identifier outside the map are
    // dropped.
    if (auto peripheral = known(identifier)) {
      peripheral->didDiscoverServices(services, error);
    }
  }

  void backendDidDiscoverCharacteristics(
      const std::string& identifier, std::uint16_t serviceHandle,
      const std::vector<CBBackendCharacteristic>& characteristics,
      const std::optional<NSError>& error) override {
    if (auto peripheral = known(identifier)) {
      peripheral->didDiscoverCharacteristics(serviceHandle, characteristics, error);
    }
  }

  void backendDidUpdateNotificationState(const std::string& identifier, std::uint16_t handle,
                                         bool notifying,
                                         const std::optional<NSError>& error) override {
    if (auto peripheral = known(identifier)) {
      peripheral->didUpdateNotificationState(handle, notifying, error);
    }
  }

  void backendDidUpdateValue(const std::string& identifier, std::uint16_t handle,
                             const ByteData& value, const std::optional<NSError>& error) override {
    if (auto peripheral = known(identifier)) {
      peripheral->didUpdateValue(handle, value, error);
    }
  }

  void backendDidWriteValue(const std::string& identifier, std::uint16_t handle,
                            const std::optional<NSError>& error) override {
    if (auto peripheral = known(identifier)) {
      peripheral->didWriteValue(handle, error);
    }
  }

  void backendIsReadyToSendWriteWithoutResponse(const std::string& identifier) override {
    if (auto peripheral = known(identifier)) {
      peripheral->isReadyToSendWriteWithoutResponse();
    }
  }

  void backendDidReadRSSI(const std::string& identifier, int rssi,
                          const std::optional<NSError>& error) override {
    if (auto peripheral = known(identifier)) {
      peripheral->didReadRSSI(rssi, error);
    }
  }

 private:
  // Looks up without creating, unlike peripheralFor, so a stray report cannot add a peripheral.
  std::shared_ptr<CBPeripheral> known(const std::string& identifier) const {
    if (!owner_)
      return nullptr;
    auto it = owner_->peripherals_.find(identifier);
    return it == owner_->peripherals_.end() ? nullptr : it->second;
  }

  CBCentralManager* owner_;
};

CBCentralManager::CBCentralManager(std::weak_ptr<CBCentralManagerDelegate> delegate,
                                   std::optional<CBOptions> options,
                                   std::shared_ptr<CBBackend> backend)
    : delegate_(std::move(delegate)),
      options_(std::move(options)),
      backend_(std::move(backend)),
      client_(std::make_shared<Client>(this)) {
  // Checked before addClient, so a failed construction leaves nothing registered. As the
  // destructor does not run after this throw, the other methods can count on a backend being set.
  if (!backend_) {
    throw std::invalid_argument("CBCentralManager needs a Bluetooth backend");
  }
  backend_->addClient(client_);
}

CBCentralManager::~CBCentralManager() {
  backend_->removeClient(*client_);
  client_->detach();
}

bool CBCentralManager::isScanning() const {
  return backend_->isScanning(*client_);
}

void CBCentralManager::scanForPeripheralsWithServices(
    const std::optional<std::vector<CBUUID>>& serviceUUIDs, const std::optional<CBOptions>&) {
  // Cleared before the request, so that an error seen later belongs to this scan and not to an
  // earlier one.
  scanError_.reset();
  backend_->startScan(client_, serviceUUIDs);
}

void CBCentralManager::stopScan() {
  backend_->stopScan(*client_);
}

std::vector<std::shared_ptr<CBPeripheral>> CBCentralManager::retrievePeripheralsWithIdentifiers(
    const std::vector<std::string>& identifiers) {
  std::vector<std::shared_ptr<CBPeripheral>> found;
  for (const std::string& text : identifiers) {
    // Identifiers are UUIDs: the same value in another case or form names the same peripheral.
    const auto uuid = CFUUID::fromString(text);
    // Skipped texts leave no gap: three identifiers with one malformed give at most two results,
    // so positions need not match the input.
    if (!uuid) {
      continue;
    }
    // The map compares keys as exact text, so this single form is used for both the backend query
    // and the map.
    const std::string identifier = uuid->string();
    if (auto known = backend_->knownPeripheral(identifier)) {
      // Returns the existing object if there is one, and otherwise registers a new one, which can
      // then be connected without a scan.
      found.push_back(peripheralFor(identifier, known->name));
    }
  }
  return found;
}

void CBCentralManager::connectPeripheral(const std::shared_ptr<CBPeripheral>& peripheral,
                                         const std::optional<CBOptions>&) {
  if (!owns(peripheral)) {
    return;
  }
  // The state changes only if the backend takes the request. Reports never arrive from inside a
  // request, so setting it afterwards cannot overwrite a connected state.
  if (backend_->connect(client_, peripheral->identifier())) {
    peripheral->setState(CBPeripheralState::connecting);
  }
}

void CBCentralManager::cancelPeripheralConnection(const std::shared_ptr<CBPeripheral>& peripheral) {
  if (!owns(peripheral)) {
    return;
  }
  // The state is left as it is here; backendDidDisconnect changes it when the report comes.
  backend_->cancelConnection(*client_, peripheral->identifier());
}

std::shared_ptr<CBPeripheral> CBCentralManager::peripheralFor(
    const std::string& identifier, const std::optional<std::string>& name) {
  // The lookup inserts an empty slot for a new identifier, and filling it through the reference
  // saves a second search.
  auto& slot = peripherals_[identifier];
  if (!slot) {
    slot = std::make_shared<CBPeripheral>(identifier, name, backend_);
  }
  return slot;
}

// Compares the object and not just its identifier: another manager may hold its own object for the
// same device, and that one is refused.
bool CBCentralManager::owns(const std::shared_ptr<CBPeripheral>& peripheral) const {
  if (!peripheral) {
    return false;
  }
  auto it = peripherals_.find(peripheral->identifier());
  return it != peripherals_.end() && it->second == peripheral;
}

}  // namespace platform
