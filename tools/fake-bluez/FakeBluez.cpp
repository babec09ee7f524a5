/*
 * Plays the Bluetooth daemon's adapter on the bus, with a simulated radio behind it. Calls from
 * bus clients arrive at adapter_ and drive the radio; the radio's reports come back through
 * RadioClient, which finds the device by identifier and passes them on. The set discoverers_ holds
 * the bus names with a discovery session, and it decides both when the radio scans and what
 * Discovering reads. Devices are created at their first advertisement and erased only in tasks
 * posted to the run loop, so that none is destroyed during a call into it.
 */
#include "tools/fake-bluez/FakeBluez.h"

#include <algorithm>

#include "tools/fake-bluez/BluezText.h"

namespace fakebluez {

namespace {

sdbus::Error invalidArguments() {
  return bluezError("InvalidArguments", "Invalid arguments in method call");
}

// The UUIDs of a discovery filter, or none for a filter without them; throws on bad entries.
std::optional<std::vector<platform::CBUUID>> filterUUIDs(
    const std::map<std::string, sdbus::Variant>& filter) {
  std::optional<std::vector<platform::CBUUID>> uuids;
  for (const auto& [key, value] : filter) {
    // Starts false, so an unknown key, or a known one with a value of the wrong type, refuses the
    // whole filter.
    bool fits = false;
    if (key == "UUIDs" && value.containsValueOfType<std::vector<std::string>>()) {
      uuids.emplace();
      fits = true;
      for (const auto& text : value.get<std::vector<std::string>>()) {
        auto uuid = platform::CBUUID::fromString(text);
        // Once one entry fails to parse, fits stays false for the rest of the list, and the throw
        // below discards the UUIDs gathered so far.
        fits = fits && uuid.has_value();
        if (uuid) {
          uuids->push_back(*uuid);
        }
      }
    } else if (key == "Transport" && value.containsValueOfType<std::string>()) {
      // This key and those after it are only checked; they leave the returned UUIDs as they are.
      const auto transport = value.get<std::string>();
      fits = transport == "auto" || transport == "le" || transport == "bredr";
    } else if (key == "RSSI") {
      fits = value.containsValueOfType<std::int16_t>();
    } else if (key == "Pathloss") {
      fits = value.containsValueOfType<std::uint16_t>();
    } else if (key == "DuplicateData" || key == "Discoverable") {
      fits = value.containsValueOfType<bool>();
    } else if (key == "Pattern") {
      fits = value.containsValueOfType<std::string>();
    }
    if (!fits) {
      throw invalidArguments();
    }
  }
  // An empty list takes every advertiser, as no list does.
  if (uuids && uuids->empty()) {
    uuids.reset();
  }
  return uuids;
}

}  // namespace

// The daemon as the radio's client: every report goes to the object it concerns.
class FakeBluez::RadioClient final : public platform::CBBackendClient {
 public:
  explicit RadioClient(FakeBluez& daemon) : daemon_(daemon) {}

  void backendDidDiscover(const std::string& identifier, const std::optional<std::string>& name,
                          const platform::AdvertisementData& advertisement, int rssi) override {
    // Goes to the daemon and not to a device, because the first report about an identifier has to
    // create the device.
    daemon_.discovered(identifier, name, advertisement, rssi);
  }
  void backendDidConnect(const std::string& identifier) override {
    // A report can name a device that has already been forgotten. The lookup then gives null and
    // the report is dropped, here and in the handlers below.
    if (auto* d = daemon_.device(identifier)) {
      d->didConnect();
    }
  }
  void backendDidFailToConnect(const std::string& identifier,
                               const std::optional<platform::NSError>&) override {
    if (auto* d = daemon_.device(identifier)) {
      d->didFailToConnect();
    }
  }
  void backendDidDisconnect(const std::string& identifier,
                            const std::optional<platform::NSError>&) override {
    if (auto* d = daemon_.device(identifier)) {
      d->didDisconnect();
    }
  }
  void backendDidDiscoverServices(const std::string& identifier,
                                  const std::vector<platform::CBBackendService>& services,
                                  const std::optional<platform::NSError>& error) override {
    if (auto* d = daemon_.device(identifier)) {
      // A failed discovery is passed on as an empty list, so the device still learns that the step
      // has ended.
      d->didDiscoverServices(error ? std::vector<platform::CBBackendService>{} : services);
    }
  }
  void backendDidDiscoverCharacteristics(
      const std::string& identifier, std::uint16_t serviceHandle,
      const std::vector<platform::CBBackendCharacteristic>& found,
      const std::optional<platform::NSError>& error) override {
    if (auto* d = daemon_.device(identifier)) {
      d->didDiscoverCharacteristics(
          serviceHandle, error ? std::vector<platform::CBBackendCharacteristic>{} : found);
    }
  }
  void backendDidUpdateNotificationState(const std::string& identifier, std::uint16_t handle,
                                         bool /*notifying*/,
                                         const std::optional<platform::NSError>& error) override {
    if (auto* c = characteristic(identifier, handle)) {
      // The notifying flag is not passed on; the characteristic is told only whether the change
      // failed.
      c->notificationChanged(error);
    }
  }
  void backendDidUpdateValue(const std::string& identifier, std::uint16_t handle,
                             const platform::ByteData& value,
                             const std::optional<platform::NSError>& error) override {
    if (auto* c = characteristic(identifier, handle)) {
      c->valueUpdated(value, error);
    }
  }
  void backendDidWriteValue(const std::string& identifier, std::uint16_t handle,
                            const std::optional<platform::NSError>& error) override {
    if (auto* d = daemon_.device(identifier)) {
      // Unlike value and notification reports, a write result goes to the device together with the
      // handle, not straight to the characteristic.
      d->didWrite(handle, error);
    }
  }
  void backendIsReadyToSendWriteWithoutResponse(const std::string& identifier) override {
    if (auto* d = daemon_.device(identifier)) {
      d->ready();
    }
  }

 private:
  // Finds the characteristic through its device; callers must check for null, which an unknown
  // identifier gives.
  FakeCharacteristic* characteristic(const std::string& identifier, std::uint16_t handle) {
    auto* d = daemon_.device(identifier);
    return d == nullptr ? nullptr : d->characteristic(handle);
  }

  FakeBluez& daemon_;
};

// Members are initialised in the order the class declares them, so radio_ and client_ must come
// before context_, which uses both, and context_ before adapter_, which takes its path from it.
FakeBluez::FakeBluez(platform::RunLoop& loop, sdbus::IConnection& connection,
                     std::shared_ptr<platform::SimRadio> radio, const std::string& adapter)
    : radio_(std::move(radio)),
      client_(std::make_shared<RadioClient>(*this)),
      context_{loop,
               connection,
               *radio_,
               client_,
               "/org/bluez/" + adapter,
               [this](const std::string& identifier) { forget(identifier); }},
      root_(sdbus::createObject(connection, "/")),
      adapter_(sdbus::createObject(connection, context_.adapterPath)) {
  radio_->addClient(client_);
  root_->addObjectManager();
  root_->finishRegistration();

  const std::string& i = kAdapterInterface;
  adapter_->registerProperty("Address").onInterface(i).withGetter(
      [] { return std::string("C0:FF:EE:00:00:01"); });
  adapter_->registerProperty("AddressType").onInterface(i).withGetter([] {
    return std::string("public");
  });
  for (const char* name : {"Name", "Alias"}) {
    // The name is captured by value, because the getter runs long after the constructor's argument
    // is gone.
    adapter_->registerProperty(name).onInterface(i).withGetter(
        [adapter] { return "fake-bluez " + adapter; });
  }
  adapter_->registerProperty("Class").onInterface(i).withGetter([] { return std::uint32_t{0}; });
  // Powered is read from the radio each time and has no copy here that could drift from it.
  adapter_->registerProperty("Powered")
      .onInterface(i)
      .withGetter([this] { return radio_->state() == platform::CBManagerState::poweredOn; })
      .withSetter([this](const bool& on) { setPowered(on); });
  adapter_->registerProperty("Discoverable").onInterface(i).withGetter([] { return false; });
  adapter_->registerProperty("Pairable").onInterface(i).withGetter([] { return false; });
  // Derived from discoverers_, so a change signal for Discovering has to be sent after the set has
  // changed.
  adapter_->registerProperty("Discovering").onInterface(i).withGetter([this] {
    return !discoverers_.empty();
  });
  adapter_->registerProperty("UUIDs").onInterface(i).withGetter(
      [] { return std::vector<std::string>{}; });
  adapter_->registerProperty("Roles").onInterface(i).withGetter(
      [] { return std::vector<std::string>{"central"}; });
  adapter_->registerMethod("SetDiscoveryFilter")
      .onInterface(i)
      .withInputParamNames("filter")
      .implementedAs([this](const Options& filter) { setDiscoveryFilter(filter); });
  adapter_->registerMethod("StartDiscovery").onInterface(i).implementedAs([this] {
    startDiscovery();
  });
  adapter_->registerMethod("StopDiscovery").onInterface(i).implementedAs([this] {
    stopDiscovery();
  });
  adapter_->registerMethod("RemoveDevice")
      .onInterface(i)
      .withInputParamNames("device")
      .implementedAs([this](sdbus::Result<>&& result, const sdbus::ObjectPath& device) {
        // The result object is handed over, not answered here, so the device can reply once the
        // removal is done.
        removeDevice(std::move(result), device);
      });
  adapter_->finishRegistration();
  adapter_->emitInterfacesAddedSignal();
  // A client that leaves the bus loses its sessions: discovery_disconnect (src/adapter.c) and
  // notify_client_disconnect (src/gatt-client.c).
  clientWatch_ = connection.addMatch(
      "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
      "member='NameOwnerChanged'",
      [this](sdbus::Message& message) {
        std::string name;
        std::string before;
        std::string after;
        // The fields must be read in this order: name, old owner, new owner. Only a unique name
        // with no new owner is a client leaving: ":1.42", ":1.42", "" calls clientLeft(":1.42"),
        // while the loss of a well-known name is ignored, since sessions are stored under the
        // sender's unique name.
        message >> name >> before >> after;
        if (name.starts_with(':') && after.empty()) {
          clientLeft(name);
        }
      });
}

FakeBluez::~FakeBluez() {
  // client_ holds a plain reference to this object, so the radio has to let go of it before the
  // members are destroyed.
  radio_->removeClient(*client_);
}

// Gives the caller's bus name only while an adapter call is being handled; at other times the
// result is empty. It therefore has to be called from within the handler, not from a posted task.
std::string FakeBluez::sender() const {
  const auto* message = adapter_->getCurrentlyProcessedMessage();
  return message == nullptr ? std::string() : message->getSender();
}

void FakeBluez::setDiscoveryFilter(const Options& filter) {
  // filterUUIDs throws before the assignment, so a refused filter leaves the previous one in
  // force.
  filter_ = filterUUIDs(filter);
  // A running scan gets the new filter at once; otherwise it waits in filter_ for the next
  // startDiscovery. The one filter serves all sessions.
  if (!discoverers_.empty()) {
    radio_->startScan(client_, filter_);
  }
}

void FakeBluez::startDiscovery() {
  if (radio_->state() != platform::CBManagerState::poweredOn) {
    throw bluezError("NotReady", "Resource Not Ready");
  }
  // A client's second session, and a discovery the controller would not start
  // (start_discovery_complete, src/adapter.c; TRACES.md, Errors), are answered by
  // btd_error_busy; neither leaves a session.
  if (refusesDiscovery_ || !discoverers_.insert(sender()).second) {
    throw bluezError("InProgress", "Operation already in progress");
  }
  // The insert above has already happened, so a size of 1 means this is the first session. A
  // second client makes it 2 and joins the running scan without another signal.
  if (discoverers_.size() == 1) {
    radio_->startScan(client_, filter_);
    adapter_->emitPropertiesChangedSignal(kAdapterInterface, {"Discovering"});
  }
}

void FakeBluez::stopDiscovery() {
  // Nothing erased means the caller has no session, even if other clients are still discovering.
  if (discoverers_.erase(sender()) == 0) {
    throw bluezError("Failed", "No discovery started");
  }
  if (discoverers_.empty()) {
    discoveryEnded();
  }
}

// The reply goes first; then every device forgets its signal strength, the temporary ones that
// cannot be connected to go, and Discovering turns false.
void FakeBluez::discoveryEnded() {
  radio_->stopScan(*client_);
  context_.loop.post([this] {
    // The identifiers are gathered first, because erasing an entry inside the loop over devices_
    // would invalidate its iterator.
    std::vector<std::string> gone;
    for (auto& [identifier, d] : devices_) {
      if (d->discoveryStopped()) {
        gone.push_back(identifier);
      }
    }
    for (const std::string& identifier : gone) {
      devices_.at(identifier)->unpublish();
      devices_.erase(identifier);
    }
    adapter_->emitPropertiesChangedSignal(kAdapterInterface, {"Discovering"});
  });
}

void FakeBluez::forget(const std::string& identifier) {
  // Later: the device may be in the middle of a call.
  context_.loop.post([this, identifier] {
    // Looked up again when the task runs: if two requests to forget the same device were posted,
    // the second finds nothing and does no harm.
    if (auto it = devices_.find(identifier); it != devices_.end()) {
      it->second->unpublish();
      devices_.erase(it);
    }
  });
}

void FakeBluez::setPowered(bool on) {
  const bool wasOn = radio_->state() == platform::CBManagerState::poweredOn;
  // Setting the value it already has sends no signal and leaves the discovery sessions alone.
  if (on == wasOn) {
    return;
  }
  // tools/ble-emulator/TRACES.md, Adapter powered off by another client. Switching off ends
  // every link and the discovery with it. The controller reports the links down before the new
  // settings (mgmt Device Disconnected, then the Set Powered reply), so
  // Powered changes after the radio's disconnect reports.
  radio_->setState(on ? platform::CBManagerState::poweredOn : platform::CBManagerState::poweredOff);
  context_.loop.post([this, on] {
    // Has to be worked out before the set is cleared. Switching off with two sessions announces
    // Powered and Discovering; with none, only Powered.
    const bool discovered = !on && !discoverers_.empty();
    discoverers_.clear();
    adapter_->emitPropertiesChangedSignal(
        kAdapterInterface, discovered ? std::vector<std::string>{"Powered", "Discovering"}
                                      : std::vector<std::string>{"Powered"});
  });
}

// remove_device (src/adapter.c); tools/ble-emulator/TRACES.md, Device removed by another client.
void FakeBluez::removeDevice(sdbus::Result<>&& result, const std::string& path) {
  // The map is keyed by identifier but the caller gives an object path, so every device's path is
  // compared. An unknown path is refused before the power state is looked at.
  auto it = std::find_if(devices_.begin(), devices_.end(),
                         [&](const auto& entry) { return entry.second->path() == path; });
  if (it == devices_.end()) {
    throw bluezError("DoesNotExist", "Does Not Exist");
  }
  if (radio_->state() != platform::CBManagerState::poweredOn) {
    throw bluezError("NotReady", "Resource Not Ready");
  }
  // Copied because the callback below may run after this iterator has ceased to be valid.
  const std::string identifier = it->first;
  it->second->remove(std::move(result), [this, identifier] { forget(identifier); });
}

void FakeBluez::clientLeft(const std::string& name) {
  // Both tests are needed: the client must have had a session, and it must have been the last.
  // Otherwise any client leaving while no discovery runs would trigger the end of one.
  if (discoverers_.erase(name) != 0 && discoverers_.empty()) {
    discoveryEnded();
  }
  // Each device is told, whether or not the client was discovering. discoveryEnded puts off its
  // erasing to a later task, so devices_ does not change under this loop.
  for (auto& [identifier, d] : devices_) {
    d->clientLeft(name);
  }
}

void FakeBluez::discovered(const std::string& identifier, const std::optional<std::string>& name,
                           const platform::AdvertisementData& advertisement, int rssi) {
  // A known device takes only the new signal strength; its name and advertisement stay as they
  // were given at creation.
  if (auto* d = device(identifier)) {
    d->advertised(rssi);
    return;
  }
  devices_[identifier] =
      std::make_unique<FakeDevice>(context_, identifier, name, advertisement, rssi);
}

// The pointer is borrowed from devices_ and must not be kept beyond the current call, since a
// posted task may erase the device. Using find avoids adding an empty entry for an unknown
// identifier.
FakeDevice* FakeBluez::device(const std::string& identifier) {
  auto it = devices_.find(identifier);
  return it == devices_.end() ? nullptr : it->second.get();
}

}  // namespace fakebluez
