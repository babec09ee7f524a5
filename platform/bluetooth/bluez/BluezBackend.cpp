/*
 * Serves the Bluetooth clients by talking to the BlueZ daemon over the bus. Signals and call
 * replies update a mirror of the daemon's objects, objects_, and the adapter state, discoveries
 * and GATT lists are derived from that mirror. The mirror counts only once the GetManagedObjects
 * reply has set synced_; signals before that are dropped. Each peripheral has at most one
 * connection, whose phase decides what a signal or reply means and whose generation exposes
 * replies meant for an earlier link. Writes may come from other threads, so linked_ and channels_
 * are guarded by sharedMutex_.
 */
#include "platform/bluetooth/bluez/BluezBackend.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/bluetooth/CBError.h"
#include "platform/bluetooth/bluez/BluezParsing.h"
#include "platform/bluetooth/bluez/internal/BluezErrors.h"

namespace platform {

namespace {

// The interface names are the keys for looking up mirrored objects and, for most of them, also the
// interface a call is addressed to.
const std::string kAdapter = "org.bluez.Adapter1";
const std::string kDevice = "org.bluez.Device1";
const std::string kService = "org.bluez.GattService1";
const std::string kCharacteristic = "org.bluez.GattCharacteristic1";
const std::string kObjectManager = "org.freedesktop.DBus.ObjectManager";

// Without a known MTU, the smallest the protocol allows.
constexpr std::size_t kDefaultMTU = 23;
// A write carries a one-byte opcode and a two-byte handle before its value, so an MTU of 23 leaves
// 20 bytes.
constexpr std::size_t kAttributeHeader = 3;
// The longest value an attribute can have, whatever the MTU of the link.
constexpr std::size_t kMaxAttributeLength = 512;

// No filter accepts every identifier, whereas a filter that is present but empty accepts none,
// because the search in it finds nothing.
bool matches(const std::optional<std::vector<CBUUID>>& filter, const CBUUID& uuid) {
  return !filter || std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

// Tells advertisement data from other device changes such as Connected or ServicesResolved, which
// must not be reported as a discovery. One of the keys is enough.
bool isAdvertisementChange(const BluezProperties& changed) {
  static const std::array<std::string, 6> kKeys = {
      "RSSI", "ManufacturerData", "ServiceData", "UUIDs", "Name", "TxPower"};
  return std::any_of(kKeys.begin(), kKeys.end(),
                     [&](const std::string& key) { return changed.count(key) != 0; });
}

// The error for an end nobody asked for; ends that were asked for are reported without one.
NSError linkLost() {
  return makeCBError(CBError::peripheralDisconnected, "The link to the peripheral was lost.");
}

// Lets the parsing helpers take a missing object as one without properties. The empty map is
// static, so the returned reference stays valid after the call.
const BluezProperties& orEmpty(const BluezProperties* properties) {
  static const BluezProperties kNone;
  return properties == nullptr ? kNone : *properties;
}

}  // namespace

std::shared_ptr<BluezBackend> BluezBackend::create(RunLoop& loop, std::unique_ptr<BluezBus> bus,
                                                   std::string adapter) {
  auto backend = std::make_shared<BluezBackend>(loop, std::move(bus), std::move(adapter));
  // Not done in the constructor: call() relies on weak_from_this(), which gives nothing until a
  // shared_ptr owns the backend, so replies to calls made that early would be dropped.
  backend->bus_->subscribe(*backend);
  return backend;
}

BluezBackend::BluezBackend(RunLoop& loop, std::unique_ptr<BluezBus> bus, std::string adapter)
    : loop_(loop), bus_(std::move(bus)), adapterName_(std::move(adapter)) {}

BluezBackend::~BluezBackend() {
  // The channels leave the loop before the bus goes.
  std::lock_guard lock(sharedMutex_);
  channels_.clear();
}

// Derives a stable identifier from the address alone, so a peripheral keeps it across scans and
// daemon restarts. For example "aa:bb:cc:dd:ee:0f" becomes "00000000-0000-4000-8000-AABBCCDDEE0F".
std::string BluezBackend::identifierForAddress(const std::string& address) {
  std::string hex;
  for (const char c : address) {
    if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
      hex.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  // The last group of a UUID has twelve digits: a shorter address is filled with zeros at the end
  // and a longer one is cut, so the text keeps its shape.
  hex.resize(12, '0');
  return "00000000-0000-4000-8000-" + hex;
}

void BluezBackend::call(
    BluezCall request,
    std::function<void(BluezBackend&, const std::optional<BluezError>&, BluezReply&)> reply) {
  // The weak pointer keeps a pending call from prolonging the backend's life, and a reply that
  // comes after its end is dropped. Handlers receive the backend as an argument and so need not
  // capture it.
  bus_->call(std::move(request), [weak = weak_from_this(), reply = std::move(reply)](
                                     const std::optional<BluezError>& error, BluezReply result) {
    if (auto self = weak.lock()) {
      reply(*self, error, result);
    }
  });
}

// ---- the daemon and the adapter

void BluezBackend::bluezPresenceChanged(bool present) {
  // Repeated reports are ignored, except an absence reported while the state is still unknown:
  // that one must reach refreshState(), which turns unknown into unsupported.
  if (present == present_ && (present || state_ != CBManagerState::unknown)) {
    return;
  }
  present_ = present;
  if (present) {
    synchronise();
    return;
  }
  // Everything the daemon held is gone with it.
  restarting_ = restarting_ || synced_;
  // Cleared only after restarting_ has read it: a daemon that goes away after a successful
  // synchronisation gives the state resetting, one that was never synchronised gives unsupported.
  synced_ = false;
  // Outdates a GetManagedObjects call still under way, so that its reply cannot refill the mirror
  // with objects of the daemon that left.
  ++syncGeneration_;
  objects_.clear();
  discovering_ = false;
  // Left set, it would make updateDiscovery() return early once the daemon is back.
  discoveryBusy_ = false;
  appliedFilter_.reset();
  // Comes last, when the mirror is empty: if the adapter was on, this call is what ends the scans
  // and links.
  refreshState();
}

void BluezBackend::synchronise() {
  // Lets only the newest request take effect. If requests 4 and 5 are both out, the reply to 4
  // finds syncGeneration_ at 5 and does nothing.
  const std::uint64_t generation = ++syncGeneration_;
  call({"/", kObjectManager, "GetManagedObjects", {}, BluezCall::Returns::objects},
       [generation](BluezBackend& self, const std::optional<BluezError>& error, BluezReply& reply) {
         if (generation != self.syncGeneration_) {
           return;
         }
         // A failed listing ends the restart as well, so the state becomes unsupported instead of
         // staying at resetting.
         self.synced_ = !error;
         self.restarting_ = false;
         if (error) {
           self.objects_.clear();
         } else {
           self.objects_.reset(std::move(reply.objects));
         }
         self.refreshState();
       });
}

// With no adapter name set the first adapter found is used. Otherwise the last path element must
// equal the name: "hci0" fits "/org/bluez/hci0", and the slash in the comparison rules out longer
// names with the same ending. An empty result means there is no such adapter.
std::string BluezBackend::adapterPath() const {
  for (const std::string& path : objects_.withInterface(kAdapter)) {
    if (adapterName_.empty() || path.ends_with("/" + adapterName_)) {
      return path;
    }
  }
  return {};
}

// Works out the state from what is known now and acts only when it differs from the last one. A
// restart comes before everything else; without a synchronised daemon or a fitting adapter the
// state is unsupported.
void BluezBackend::refreshState() {
  CBManagerState next = CBManagerState::unsupported;
  if (restarting_) {
    next = CBManagerState::resetting;
  } else if (synced_) {
    const std::string adapter = adapterPath();
    if (!adapter.empty()) {
      // An adapter that does not state Powered counts as switched off.
      next = BluezObjects::get<bool>(objects_.find(adapter, kAdapter), "Powered").value_or(false)
                 ? CBManagerState::poweredOn
                 : CBManagerState::poweredOff;
    }
  }
  if (next == state_) {
    return;
  }
  // Read before state_ is overwritten. state_ in turn has to change before the clean-up below,
  // because updateDiscovery() checks it.
  const bool wasOn = state_ == CBManagerState::poweredOn;
  state_ = next;
  if (wasOn) {
    clients_.endScans();
    endAllLinks(makeCBError(CBError::peripheralDisconnected, "Bluetooth was switched off."));
    // Stops a discovery that is still marked as running, provided the adapter is still there to be
    // asked.
    updateDiscovery();
  }
  clients_.postState(loop_, next);
}

void BluezBackend::addClient(const std::shared_ptr<CBBackendClient>& client) {
  clients_.add(client);
  // While the state is still unknown, the report of its first change is the one it gets.
  if (state_ == CBManagerState::unknown) {
    return;
  }
  // refreshState() reports changes only, so a client that joins later would otherwise wait for the
  // next change to learn the state.
  CBBackendClients::postState(loop_, client, state_);
}

void BluezBackend::removeClient(const CBBackendClient& client) {
  clients_.remove(client);
  // The scan that went may have been the last one, or the one that widened the shared filter.
  updateDiscovery();
  // The identifiers are collected first, because endLink() erases from connections_ and must not
  // do so while that map is being walked.
  std::vector<std::string> owned;
  for (const auto& [identifier, connection] : connections_) {
    if (connection.owner == &client) {
      owned.push_back(identifier);
    }
  }
  for (const std::string& identifier : owned) {
    Connection& connection = connections_.at(identifier);
    // A failed attempt has nothing left for the daemon to take down.
    if (connection.phase != Connection::Phase::failed) {
      call({connection.path, kDevice, "Disconnect", {}, {}},
           [](BluezBackend&, const std::optional<BluezError>&, BluezReply&) {});
    }
    // endLink() copies this weak pointer into the report it posts, so emptying it beforehand
    // silences that report.
    connection.client.reset();  // no reports
    endLink(identifier, std::nullopt);
  }
}

// ---- objects

void BluezBackend::bluezInterfacesAdded(const std::string& path, const BluezInterfaces& added) {
  if (!synced_) {
    return;  // GetManagedObjects, still to answer, holds it
  }
  // The mirror comes first, since refreshState() and deviceChanged() read the new object from it.
  objects_.add(path, added);
  if (added.count(kAdapter) != 0) {
    refreshState();
  }
  // All properties of a new device are treated as changed, so its first advertisement is reported
  // like later ones.
  if (auto device = added.find(kDevice); device != added.end()) {
    deviceChanged(path, device->second);
  }
}

void BluezBackend::bluezInterfacesRemoved(const std::string& path,
                                          const std::vector<std::string>& removed) {
  if (!synced_) {
    return;
  }
  // Has to be read before the removal, because the address behind the identifier is a property of
  // the device object that may be about to go.
  const auto identifier = identifierOfPath(path);
  objects_.remove(path, removed);
  if (std::find(removed.begin(), removed.end(), kAdapter) != removed.end()) {
    refreshState();
  }
  // Paths of GATT objects also lead to an identifier, but a link is affected only when the device
  // interface itself is removed.
  if (!identifier || std::find(removed.begin(), removed.end(), kDevice) == removed.end()) {
    return;
  }
  auto it = connections_.find(*identifier);
  // The identifier comes from the address alone, so the same peripheral may also be listed below
  // another adapter. The path tells whether it is this connection's object that went.
  if (it == connections_.end() || it->second.path != path) {
    return;
  }
  Connection& connection = it->second;
  switch (connection.phase) {
    case Connection::Phase::failed:
      return;  // it waits for its cancellation, device or not
    case Connection::Phase::connecting:
      // The daemon drops a device whose attempt failed, and may say so before it answers
      // Connect: the attempt failed, and waits for its cancellation.
      connection.phase = Connection::Phase::failed;
      connection.failure = makeCBError(CBError::connectionFailed,
                                       "The Bluetooth daemon ended the attempt and the device.");
      if (auto c = connection.client.lock()) {
        c->backendDidFailToConnect(*identifier, connection.failure);
      }
      return;
    case Connection::Phase::cancelling:
    // Both ends were asked for, so there is no error. The reply still pending finds no connection
    // of its generation afterwards and reports nothing more.
    case Connection::Phase::disconnecting:
      endLink(*identifier, std::nullopt);
      return;
    case Connection::Phase::connected:
      endLink(*identifier, linkLost());
      return;
  }
}

void BluezBackend::bluezPropertiesChanged(const std::string& path, const std::string& interface,
                                          const BluezProperties& changed,
                                          const std::vector<std::string>& invalidated) {
  // The test also brings the mirror up to date, and the handlers below depend on that. When
  // change() returns false, nothing further is done.
  if (!synced_ || !objects_.change(path, interface, changed, invalidated)) {
    return;
  }
  if (interface == kAdapter) {
    // With several adapters present, a change of one that is not in use leaves the state alone.
    if (path == adapterPath()) {
      refreshState();
    }
  } else if (interface == kDevice) {
    deviceChanged(path, changed);
  } else if (interface == kCharacteristic) {
    characteristicChanged(path, changed);
  }
}

void BluezBackend::characteristicChanged(const std::string& path, const BluezProperties& changed) {
  const auto identifier = identifierOfPath(path);
  const auto handle = BluezParsing::handleOfPath(path, "char");
  Connection* connection = identifier ? link(*identifier) : nullptr;
  if (connection == nullptr || !handle) {
    return;
  }
  // An MTU exchange later in the link (the daemon signals it only on the link that made the
  // characteristic objects).
  if (auto mtu = BluezParsing::mtuOf(changed)) {
    connection->mtu = *mtu;
  }
  const auto value = BluezObjects::get<ByteData>(&changed, "Value");
  // A read can raise this signal as well. Without notifications it is left to the reply in
  // readValue() to report the value, which would otherwise be told twice.
  if (!value || connection->notifying.count(*handle) == 0) {
    return;
  }
  if (auto reads = connection->reads.find(*handle);
      reads != connection->reads.end() && reads->second.pending > 0) {
    // This may already be the answer to the pending read. If the reply then brings the same bytes,
    // say 0x0102 both times, readValue() stays silent; other bytes are reported as a value of
    // their own.
    reads->second.signalled = *value;
  }
  reportNow(*identifier, [&](CBBackendClient& client) {
    client.backendDidUpdateValue(*identifier, *handle, *value, std::nullopt);
  });
}

void BluezBackend::deviceChanged(const std::string& path, const BluezProperties& changed) {
  const BluezProperties* device = objects_.find(path, kDevice);
  // Leaves out devices of other adapters. A device without an Adapter property differs from any
  // path and is left out too.
  if (BluezObjects::get<std::string>(device, "Adapter") != adapterPath()) {
    return;
  }
  const auto identifier = identifierOfPath(path);
  if (!identifier) {
    return;
  }
  if (auto rssi = BluezObjects::get<std::int64_t>(&changed, "RSSI")) {
    // Kept apart from the mirror, where the property can disappear; readRSSI() falls back on this
    // last known strength.
    advertisedRSSI_[*identifier] = static_cast<int>(*rssi);
  }
  // The changed properties show that an advertisement came in, while the strength is taken from
  // the mirrored device, since the change itself need not contain it.
  if (clients_.anyScan() && isAdvertisementChange(changed) &&
      BluezObjects::get<std::int64_t>(device, "RSSI")) {
    reportDiscovery(path);
  }
  auto it = connections_.find(*identifier);
  if (it == connections_.end() || it->second.path != path) {
    return;
  }
  Connection& connection = it->second;
  // True only when the change states Connected as false; an absent property compares unequal.
  // While an attempt is connecting or cancelling this is passed over, because the reply to Connect
  // settles those phases.
  if (BluezObjects::get<bool>(&changed, "Connected") == false &&
      (connection.phase == Connection::Phase::connected ||
       connection.phase == Connection::Phase::disconnecting)) {
    // Losing a connected link is an error, whereas a link in the disconnecting phase ends as
    // requested.
    endLink(*identifier, connection.phase == Connection::Phase::connected
                             ? std::optional<NSError>(linkLost())
                             : std::nullopt);
    return;
  }
  if (connection.phase != Connection::Phase::connected) {
    return;
  }
  if (const auto resolved = BluezObjects::get<bool>(&changed, "ServicesResolved")) {
    // Cleared for either value: the GATT objects have to be listed again before they are used. A
    // discoverServices() made until then waits in servicesWanted.
    connection.gattReady = false;
    if (*resolved) {
      resolveGatt(*identifier);
    }
  }
}

std::optional<std::string> BluezBackend::identifierOfPath(const std::string& path) const {
  // Device paths are <adapter>/dev_XX_XX_XX_XX_XX_XX; GATT objects sit below them.
  const auto start = path.find("/dev_");
  if (start == std::string::npos) {
    return std::nullopt;
  }
  // Cuts off what lies below the device, so "<device>/service0010/char0011" gives "<device>".
  // Without a further slash, end is npos and substr keeps the whole path.
  const auto end = path.find('/', start + 1);
  const std::string device = path.substr(0, end);
  // The address is taken from the mirrored device and not from the path text, so a device the
  // mirror does not hold has no identifier.
  auto address = BluezObjects::get<std::string>(objects_.find(device, kDevice), "Address");
  if (!address) {
    return std::nullopt;
  }
  return identifierForAddress(*address);
}

std::string BluezBackend::devicePath(const std::string& identifier) const {
  const std::string adapter = adapterPath();
  // An identifier cannot be looked up directly, so it is derived again for each device of the
  // adapter in use and compared. An empty result means the daemon does not know the device.
  for (const std::string& path : objects_.withInterface(kDevice, "Adapter", adapter)) {
    if (identifierOfPath(path) == identifier) {
      return path;
    }
  }
  return {};
}

std::string BluezBackend::attributePath(const std::string& identifier, std::uint16_t handle) const {
  auto it = connections_.find(identifier);
  if (it == connections_.end()) {
    return {};
  }
  for (const std::string& path : objects_.withInterface(kCharacteristic)) {
    // Handles are unique only within one peripheral, so the characteristic must also lie below
    // this device's path.
    if (path.starts_with(it->second.path + "/") &&
        BluezParsing::handleOfPath(path, "char") == handle) {
      return path;
    }
  }
  return {};
}

std::vector<CBBackendService> BluezBackend::servicesOf(
    const std::string& devicePath, const std::optional<std::vector<CBUUID>>& filter) const {
  std::vector<CBBackendService> services;
  for (const std::string& path : objects_.withInterface(kService, "Device", devicePath)) {
    const auto service = BluezParsing::serviceOf(path, orEmpty(objects_.find(path, kService)));
    // An object that cannot be read as a service is left out without spoiling the rest of the
    // list.
    if (service && matches(filter, service->uuid)) {
      services.push_back(*service);
    }
  }
  return services;
}

std::optional<CBBackend::KnownPeripheral> BluezBackend::knownPeripheral(
    const std::string& identifier) const {
  const std::string path = devicePath(identifier);
  // Nothing at all means an unknown device; a known device without a name gives a result whose
  // name is empty.
  if (path.empty()) {
    return std::nullopt;
  }
  return KnownPeripheral{BluezObjects::get<std::string>(objects_.find(path, kDevice), "Name")};
}

// ---- scanning

void BluezBackend::startScan(const std::shared_ptr<CBBackendClient>& client,
                             const std::optional<std::vector<CBUUID>>& services) {
  // The request is neither queued nor reported, so a scan asked for while the adapter is off must
  // be asked for again once it is on.
  if (state_ != CBManagerState::poweredOn || !client) {
    return;
  }
  clients_.startScan(client, services);
  updateDiscovery();
}

void BluezBackend::stopScan(const CBBackendClient& client) {
  clients_.stopScan(client);
  updateDiscovery();
}

bool BluezBackend::isScanning(const CBBackendClient& client) const {
  return clients_.isScanning(client);
}

// Merges the filters of all scans, as the daemon runs a single discovery for them. Scans for FFF0
// and for FFF1 with FFF0 give the list FFF0, FFF1, and one scan without a filter removes the list
// altogether.
BluezProperties BluezBackend::discoveryFilter() const {
  BluezProperties filter{{"Transport", std::string("le")}, {"DuplicateData", true}};
  std::vector<std::string> uuids;
  for (const auto& services : clients_.filters()) {
    if (!services) {
      return filter;  // one scan takes every advertiser
    }
    for (const CBUUID& uuid : *services) {
      uuids.push_back(BluezParsing::uuidText(uuid));
    }
  }
  // A fixed order without duplicates lets updateDiscovery() compare this filter with the applied
  // one, no matter in which order the scans began.
  std::sort(uuids.begin(), uuids.end());
  uuids.erase(std::unique(uuids.begin(), uuids.end()), uuids.end());
  filter["UUIDs"] = uuids;
  return filter;
}

// Brings the daemon's discovery into line with the scans, one call sequence at a time. While
// discoveryBusy_ is set further requests return at once; nothing is lost, because the end of each
// sequence comes back here and compares again.
void BluezBackend::updateDiscovery() {
  const std::string adapter = adapterPath();
  if (discoveryBusy_ || !synced_ || adapter.empty()) {
    return;
  }
  const bool wanted = clients_.anyScan() && state_ == CBManagerState::poweredOn;
  if (wanted) {
    BluezProperties filter = discoveryFilter();
    // The wanted discovery is running already. This is also where the repeated calls from the
    // replies come to rest.
    if (discovering_ && appliedFilter_ == filter) {
      return;
    }
    discoveryBusy_ = true;
    // Recorded when sent and not when accepted, so a filter the daemon refuses is not sent again
    // without end.
    appliedFilter_ = filter;
    call({adapter, kAdapter, "SetDiscoveryFilter", {filter}, {}},
         [adapter](BluezBackend& self, const std::optional<BluezError>&, BluezReply&) {
           // A filter the daemon refused still leaves discovery usable: we filter again here.
           if (self.discovering_) {
             // Discovery is running already, so the new filter needs no StartDiscovery. Coming
             // back picks up scans that changed in the meantime.
             self.discoveryBusy_ = false;
             self.updateDiscovery();
             return;
           }
           self.call({adapter, kAdapter, "StartDiscovery", {}, {}},
                     [](BluezBackend& s, const std::optional<BluezError>& error, BluezReply&) {
                       s.discoveryBusy_ = false;
                       s.discovering_ = !error;
                       if (error) {
                         // The scans have to end before updateDiscovery() runs again, or it would
                         // find them still wanted and repeat the failing start.
                         s.endScans(errorFromBluez(*error));
                       }
                       s.updateDiscovery();
                     });
         });
    return;
  }
  if (discovering_) {
    discoveryBusy_ = true;
    call({adapter, kAdapter, "StopDiscovery", {}, {}},
         [](BluezBackend& self, const std::optional<BluezError>&, BluezReply&) {
           self.discoveryBusy_ = false;
           self.discovering_ = false;
           self.appliedFilter_.reset();
           // A scan may have begun while the stop was under way; it is started from here.
           self.updateDiscovery();
         });
  }
}

void BluezBackend::endScans(const NSError& error) {
  appliedFilter_.reset();
  // Told at once: a client that finds its scan gone can read why.
  for (const auto& client : clients_.endScans()) {
    client->backendDidStopScan(error);
  }
}

void BluezBackend::reportDiscovery(const std::string& path) {
  const BluezProperties& device = orEmpty(objects_.find(path, kDevice));
  const auto identifier = identifierOfPath(path);
  const auto rssi = BluezObjects::get<std::int64_t>(&device, "RSSI");
  // A device without a strength is one the daemon merely remembers, not one heard just now.
  if (!identifier || !rssi) {
    return;
  }
  // A peripheral with a link or an open attempt is not reported again. A failed attempt does not
  // hide it, so a client can find it and try once more.
  if (auto it = connections_.find(*identifier);
      it != connections_.end() && it->second.phase != Connection::Phase::failed) {
    return;
  }
  const auto name = BluezObjects::get<std::string>(&device, "Name");
  const AdvertisementData advertisement = BluezParsing::advertisementOf(device);
  const std::vector<CBUUID> advertised = BluezParsing::uuidsOf(device);
  for (const auto& client : clients_.scannersOf(advertised)) {
    // An earlier report may have stopped this scan.
    if (isScanning(*client)) {
      client->backendDidDiscover(*identifier, name, advertisement, static_cast<int>(*rssi));
    }
  }
}

// ---- links

BluezBackend::Connection* BluezBackend::link(const std::string& identifier) {
  // Gives the connection only in the connected phase, so callers treat an attempt, a failure and a
  // link being closed as no link. The pointer is good only until the connection is erased, which
  // is why replies look it up again.
  auto it = connections_.find(identifier);
  return it != connections_.end() && it->second.phase == Connection::Phase::connected ? &it->second
                                                                                      : nullptr;
}

// Calls the owner directly, for events that arrive from the bus. Nothing happens once the link is
// no longer connected or the client is gone.
void BluezBackend::reportNow(const std::string& identifier, const Report& report) {
  Connection* connection = link(identifier);
  if (connection == nullptr) {
    return;
  }
  if (auto client = connection->client.lock()) {
    report(*client);
  }
}

// For answers known while the client is still making its request: posting them keeps the client
// from being called back inside its own call. The generation discards a report whose link has
// ended, so one made for link 7 never reaches link 8 of the same peripheral.
void BluezBackend::reportLater(const std::string& identifier, Report report) {
  Connection* connection = link(identifier);
  if (connection == nullptr) {
    return;
  }
  loop_.post([weak = weak_from_this(), identifier, generation = connection->generation,
              report = std::move(report)] {
    auto self = weak.lock();
    if (!self) {
      return;
    }
    Connection* now = self->link(identifier);
    if (now != nullptr && now->generation == generation) {
      self->reportNow(identifier, report);
    }
  });
}

// True means only that an attempt was accepted; its outcome is reported later. A peripheral has
// one connection for all clients, so a second request is refused until the first has failed or
// ended.
bool BluezBackend::connect(const std::shared_ptr<CBBackendClient>& client,
                           const std::string& identifier) {
  if (state_ != CBManagerState::poweredOn || !client) {
    return false;
  }
  if (auto it = connections_.find(identifier); it != connections_.end()) {
    if (it->second.phase != Connection::Phase::failed) {
      return false;
    }
    connections_.erase(it);  // a new attempt replaces the one that failed
  }
  // Marks this attempt, so that a late reply to an earlier one for the same peripheral is
  // recognised and ignored.
  const std::uint64_t generation = nextGeneration_++;
  Connection connection;
  connection.owner = client.get();
  connection.client = client;
  connection.path = devicePath(identifier);
  connection.generation = generation;
  if (connection.path.empty()) {
    // The daemon forgot the device (it removes an unpaired one after a failed or cancelled
    // attempt until a scan finds it again): an attempt that fails at once.
    connection.phase = Connection::Phase::failed;
    connection.failure =
        makeCBError(CBError::unknownDevice, "The Bluetooth daemon does not know the peripheral.");
    // Posted so that the failure comes after connect() has returned. The entry is stored as
    // failed, which lets a later cancellation still be answered.
    loop_.post([weak = std::weak_ptr(client), identifier, failure = connection.failure] {
      if (auto c = weak.lock()) {
        c->backendDidFailToConnect(identifier, failure);
      }
    });
    connections_.emplace(identifier, std::move(connection));
    return true;
  }
  // Copied because the connection is moved into the map before the call needs its path.
  const std::string path = connection.path;
  connections_.emplace(identifier, std::move(connection));
  call({path, kDevice, "Connect", {}, {}},
       [identifier, generation](BluezBackend& self, const std::optional<BluezError>& error,
                                BluezReply&) {
         self.connectReplied(identifier, generation, error);
       });
  return true;
}

void BluezBackend::connectReplied(const std::string& identifier, std::uint64_t generation,
                                  const std::optional<BluezError>& error) {
  auto it = connections_.find(identifier);
  if (it == connections_.end() || it->second.generation != generation) {
    return;
  }
  Connection& connection = it->second;
  if (connection.phase == Connection::Phase::failed) {
    return;  // reported when the daemon dropped the device
  }
  // AlreadyConnected means that the link is up, which is all this attempt wanted.
  const bool succeeded = !error || error->name == "org.bluez.Error.AlreadyConnected";
  if (connection.phase == Connection::Phase::cancelling) {
    // Reported as the cancelled attempt it is, whichever way the daemon answered.
    if (succeeded) {
      // The link came up in spite of the cancellation and has to be taken down again.
      call({connection.path, kDevice, "Disconnect", {}, {}},
           [](BluezBackend&, const std::optional<BluezError>&, BluezReply&) {});
    }
    endLink(identifier, std::nullopt);
    return;
  }
  if (!succeeded) {
    // Kept, so that the cancellation the client may still ask for is reported.
    connection.phase = Connection::Phase::failed;
    connection.failure = errorFromBluez(*error);
    if (auto c = connection.client.lock()) {
      c->backendDidFailToConnect(identifier, connection.failure);
    }
    return;
  }
  // The daemon answers once the link is up, before the GATT objects are ready; their
  // ServicesResolved follows (or is there already when the link was up before we asked).
  connection.phase = Connection::Phase::connected;
  {
    std::lock_guard lock(sharedMutex_);
    // Repeats the connected phase for threads that may not read connections_. It is set before the
    // report, so a client that writes from within it finds the link open.
    linked_.insert(identifier);
  }
  if (auto c = connection.client.lock()) {
    c->backendDidConnect(identifier);
  }
  // The client may have cancelled during the report, hence the new look-up. When the services are
  // resolved already, no change signal will follow, so the listing has to start here.
  if (link(identifier) != nullptr &&
      BluezObjects::get<bool>(objects_.find(connection.path, kDevice), "ServicesResolved")
          .value_or(false)) {
    resolveGatt(identifier);
  }
}

void BluezBackend::cancelConnection(const CBBackendClient& client, const std::string& identifier) {
  auto it = connections_.find(identifier);
  // A link can be ended only by the client that opened it.
  if (it == connections_.end() || it->second.owner != &client) {
    return;
  }
  Connection& connection = it->second;
  switch (connection.phase) {
    case Connection::Phase::failed: {
      // The attempt ended already: its end is what the cancellation reports.
      const std::optional<NSError> failure = connection.failure;
      // Works with a copy, since endLink() erases the connection that holds the original.
      endLink(identifier, failure);
      return;
    }
    case Connection::Phase::connecting:
      // The daemon ends the attempt and fails the pending Connect; that reply reports it.
      connection.phase = Connection::Phase::cancelling;
      break;
    case Connection::Phase::connected:
      connection.phase = Connection::Phase::disconnecting;
      {
        // canSendWriteWithoutResponse() turns false at once on all threads, before the daemon has
        // answered.
        std::lock_guard lock(sharedMutex_);
        linked_.erase(identifier);
      }
      break;
    // The end is on its way already, and a second request must not lead to a second report.
    case Connection::Phase::cancelling:
    case Connection::Phase::disconnecting:
      return;
  }
  const std::uint64_t generation = connection.generation;
  // True only for a link that was up. A cancelled attempt is ended by the reply to Connect, so the
  // reply to this Disconnect must leave it alone.
  const bool wasLinked = connection.phase == Connection::Phase::disconnecting;
  // Answered once the link is down, after the daemon's disconnect timer (kDisconnectTime).
  call({connection.path, kDevice, "Disconnect", {}, {}},
       [identifier, generation, wasLinked](BluezBackend& self, const std::optional<BluezError>&,
                                           BluezReply&) {
         // The Connected signal may have ended the link before this reply. Then the entry is
         // missing, or belongs to a newer attempt with another generation, and the end is not
         // reported twice.
         auto found = self.connections_.find(identifier);
         if (wasLinked && found != self.connections_.end() &&
             found->second.generation == generation) {
           self.endLink(identifier, std::nullopt);
         }
       });
}

// Forgets the connection at once and reports its end afterwards. Without an entry nothing happens,
// so of two events that end the same link only the first is reported.
void BluezBackend::endLink(const std::string& identifier, const std::optional<NSError>& error) {
  auto it = connections_.find(identifier);
  if (it == connections_.end()) {
    return;
  }
  // Taken out before the erase destroys the entry; the posted report needs it.
  const auto client = it->second.client;
  connections_.erase(it);
  {
    std::lock_guard lock(sharedMutex_);
    linked_.erase(identifier);
    // The channels go with the link, since their callbacks carry its generation. Discovery on the
    // next link makes new ones.
    channels_.erase(identifier);
  }
  // Posted, so that it follows what is already on its way to the client.
  loop_.post([client, identifier, error] {
    if (auto c = client.lock()) {
      c->backendDidDisconnect(identifier, error);
    }
  });
}

void BluezBackend::endAllLinks(const std::optional<NSError>& error) {
  // Copied first, as endLink() erases entries from the map. Failed attempts waiting for a
  // cancellation are ended here too.
  std::vector<std::string> identifiers;
  for (const auto& [identifier, connection] : connections_) {
    identifiers.push_back(identifier);
  }
  for (const std::string& identifier : identifiers) {
    endLink(identifier, error);
  }
}

// ---- GATT

void BluezBackend::resolveGatt(const std::string& identifier) {
  Connection* connection = link(identifier);
  // One listing per link is enough at a time, even if ServicesResolved is signalled again
  // meanwhile.
  if (connection == nullptr || connection->resolving) {
    return;
  }
  // The daemon makes the GATT objects before it sets ServicesResolved, but their InterfacesAdded
  // may come after that signal, and on a later link no signal states the MTU. Its object list has
  // both: the device's objects and, on each characteristic, the MTU this link exchanged.
  connection->resolving = true;
  call({"/", kObjectManager, "GetManagedObjects", {}, BluezCall::Returns::objects},
       [identifier, generation = connection->generation](
           BluezBackend& self, const std::optional<BluezError>& error, BluezReply& reply) {
         Connection* now = self.link(identifier);
         if (now == nullptr || now->generation != generation) {
           return;
         }
         // Cleared after an error as well, so that a later signal can start another listing.
         now->resolving = false;
         if (!error) {
           // Only this device's objects are replaced; the rest of the mirror is kept current by
           // its own signals.
           self.objects_.replaceBelow(now->path, reply.objects);
           for (const std::string& path : self.objects_.withInterface(kCharacteristic)) {
             const auto mtu =
                 path.starts_with(now->path + "/")
                     ? BluezParsing::mtuOf(orEmpty(self.objects_.find(path, kCharacteristic)))
                     : std::nullopt;
             if (mtu) {
               now->mtu = *mtu;
               // The MTU belongs to the link, so the first characteristic that states it speaks
               // for all.
               break;
             }
           }
         }
         // Reached after a failed listing too. A waiting discovery is then answered with the
         // objects the signals have brought, instead of waiting for good.
         self.gattResolved(identifier);
       });
}

void BluezBackend::gattResolved(const std::string& identifier) {
  Connection* connection = link(identifier);
  if (connection == nullptr) {
    return;
  }
  connection->gattReady = true;
  if (!connection->servicesWanted) {
    return;
  }
  // servicesWanted has two levels: the outer one says that a discovery is waiting, the inner one
  // is its filter, where none stands for all services.
  const auto services = servicesOf(connection->path, *connection->servicesWanted);
  connection->servicesWanted.reset();
  reportNow(identifier, [&](CBBackendClient& client) {
    client.backendDidDiscoverServices(identifier, services, std::nullopt);
  });
}

void BluezBackend::discoverServices(const std::string& identifier,
                                    const std::optional<std::vector<CBUUID>>& services) {
  Connection* connection = link(identifier);
  if (connection == nullptr) {
    return;
  }
  if (!connection->gattReady) {
    // Answered by gattResolved(). A second request made before that replaces the first, and the
    // two share one report.
    connection->servicesWanted = services;
    return;
  }
  reportLater(identifier, [identifier, found = servicesOf(connection->path, services)](
                              CBBackendClient& client) {
    client.backendDidDiscoverServices(identifier, found, std::nullopt);
  });
}

void BluezBackend::discoverCharacteristics(const std::string& identifier,
                                           std::uint16_t serviceHandle,
                                           const std::optional<std::vector<CBUUID>>& uuids) {
  Connection* connection = link(identifier);
  if (connection == nullptr) {
    return;
  }
  std::vector<CBBackendCharacteristic> found;
  for (const std::string& service : objects_.withInterface(kService, "Device", connection->path)) {
    if (BluezParsing::handleOfPath(service, "service") != serviceHandle) {
      continue;
    }
    for (const std::string& path : objects_.withInterface(kCharacteristic, "Service", service)) {
      const auto characteristic =
          BluezParsing::characteristicOf(path, orEmpty(objects_.find(path, kCharacteristic)));
      if (!characteristic || !matches(uuids, characteristic->uuid)) {
        continue;
      }
      found.push_back(*characteristic);
      // Writes go through the channel made here. A characteristic the filter left out gets none: a
      // write with response to it is reported as an invalid handle, and one without response is
      // dropped.
      openWriteChannel(identifier, *characteristic, path);
    }
  }
  // A service handle that is not found gives an empty list without an error.
  reportLater(identifier, [identifier, serviceHandle, found](CBBackendClient& client) {
    client.backendDidDiscoverCharacteristics(identifier, serviceHandle, found, std::nullopt);
  });
}

void BluezBackend::setNotifyValue(const std::string& identifier, std::uint16_t handle,
                                  bool enabled) {
  Connection* connection = link(identifier);
  const std::string path = attributePath(identifier, handle);
  if (connection == nullptr || path.empty()) {
    return;
  }
  call({path, kCharacteristic, enabled ? "StartNotify" : "StopNotify", {}, {}},
       [identifier, handle, enabled, generation = connection->generation](
           BluezBackend& self, const std::optional<BluezError>& error, BluezReply&) {
         Connection* now = self.link(identifier);
         if (now == nullptr || now->generation != generation) {
           return;
         }
         // After an error the set stays as it was, and the report gives that unchanged state: a
         // StopNotify that failed still reports the characteristic as notifying.
         if (!error) {
           if (enabled) {
             now->notifying.insert(handle);
           } else {
             now->notifying.erase(handle);
           }
         }
         const bool notifying = now->notifying.count(handle) != 0;
         const std::optional<NSError> failure =
             error ? std::optional(errorFromBluez(*error)) : std::nullopt;
         self.reportNow(identifier, [&](CBBackendClient& client) {
           client.backendDidUpdateNotificationState(identifier, handle, notifying, failure);
         });
       });
}

void BluezBackend::readValue(const std::string& identifier, std::uint16_t handle) {
  Connection* connection = link(identifier);
  const std::string path = attributePath(identifier, handle);
  if (connection == nullptr || path.empty()) {
    return;
  }
  Reads& reads = connection->reads[handle];
  // Reads of one characteristic may overlap; characteristicChanged() remembers signalled values as
  // long as this count is above zero.
  ++reads.pending;
  // A value signalled before this read must not pass for its answer.
  reads.signalled.reset();
  call({path, kCharacteristic, "ReadValue", {BluezProperties{}}, BluezCall::Returns::bytes},
       [identifier, handle, generation = connection->generation](
           BluezBackend& self, const std::optional<BluezError>& error, BluezReply& reply) {
         Connection* now = self.link(identifier);
         if (now == nullptr || now->generation != generation) {
           return;
         }
         Reads& reads = now->reads[handle];
         --reads.pending;
         // The daemon signals what it read just before this reply; once reported, not again.
         const bool reported = !error && reads.signalled == reply.bytes;
         reads.signalled.reset();
         if (reported) {
           return;
         }
         const std::optional<NSError> failure =
             error ? std::optional(errorFromBluez(*error)) : std::nullopt;
         self.reportNow(identifier, [&](CBBackendClient& client) {
           client.backendDidUpdateValue(identifier, handle, reply.bytes, failure);
         });
       });
}

std::shared_ptr<BluezWriteChannel> BluezBackend::channel(const std::string& identifier,
                                                         std::uint16_t handle) const {
  // The lock covers only the look-up. The shared pointer keeps the channel alive afterwards, even
  // if endLink() drops it from the map meanwhile.
  std::lock_guard lock(sharedMutex_);
  auto device = channels_.find(identifier);
  if (device == channels_.end()) {
    return nullptr;
  }
  auto it = device->second.find(handle);
  return it == device->second.end() ? nullptr : it->second;
}

void BluezBackend::writeValue(const std::string& identifier, std::uint16_t handle,
                              const ByteData& data, CBCharacteristicWriteType type) {
  if (auto found = channel(identifier, handle)) {
    // Runs without sharedMutex_, which channel() has released by now.
    found->write(data, type);
    return;
  }
  // This kind of write has no report, so without a channel it is simply dropped.
  if (type == CBCharacteristicWriteType::withoutResponse) {
    return;
  }
  // Any thread may write: the report is made on the loop.
  loop_.post([weak = weak_from_this(), identifier, handle] {
    if (auto self = weak.lock()) {
      self->reportNow(identifier, [&](CBBackendClient& client) {
        client.backendDidWriteValue(
            identifier, handle,
            makeCBATTError(CBATTError::invalidHandle, "The handle is invalid."));
      });
    }
  });
}

void BluezBackend::openWriteChannel(const std::string& identifier,
                                    const CBBackendCharacteristic& found, const std::string& path) {
  const bool command = (found.properties & CBCharacteristicPropertyWriteWithoutResponse) != 0;
  const bool request = (found.properties & CBCharacteristicPropertyWrite) != 0;
  Connection* connection = link(identifier);
  if ((!command && !request) || connection == nullptr) {
    return;
  }
  std::shared_ptr<BluezWriteChannel> channel;
  {
    std::lock_guard lock(sharedMutex_);
    auto& slot = channels_[identifier][found.handle];
    // A repeated discovery keeps the channel it finds and does not ask for the socket again.
    if (slot) {
      return;
    }
    // The backend owns the channel, so a shared pointer in the channel's callbacks would form a
    // cycle and neither would be freed.
    const std::weak_ptr<BluezBackend> weak = weak_from_this();
    const std::uint64_t generation = connection->generation;
    const std::uint16_t handle = found.handle;
    // The channel gets three callbacks: the first sends a write as a WriteValue call, the second
    // reports a finished write if the link is still the one it was made for, and the third tells
    // the client that it can send again.
    slot = std::make_shared<BluezWriteChannel>(
        loop_,
        [weak, path](const ByteData& data, CBCharacteristicWriteType type,
                     BluezWriteChannel::Done done) {
          auto self = weak.lock();
          if (!self) {
            return;
          }
          const bool withResponse = type == CBCharacteristicWriteType::withResponse;
          self->call(
              {path,
               kCharacteristic,
               "WriteValue",
               {data, BluezProperties{{"type", std::string(withResponse ? "request" : "command")}}},
               {}},
              [done = std::move(done)](BluezBackend&, const std::optional<BluezError>& error,
                                       BluezReply&) { done(error); });
        },
        [weak, identifier, handle, generation](const std::optional<BluezError>& error) {
          auto self = weak.lock();
          Connection* now = self ? self->link(identifier) : nullptr;
          if (now == nullptr || now->generation != generation) {
            return;
          }
          const std::optional<NSError> failure =
              error ? std::optional(errorFromBluez(*error)) : std::nullopt;
          self->reportNow(identifier, [&](CBBackendClient& client) {
            client.backendDidWriteValue(identifier, handle, failure);
          });
        },
        [weak, identifier] {
          if (auto self = weak.lock()) {
            self->reportNow(identifier, [&](CBBackendClient& client) {
              client.backendIsReadyToSendWriteWithoutResponse(identifier);
            });
          }
        });
    channel = slot;
  }
  if (!command || request) {
    return;  // acquiring would lock out the writes with response
  }
  // Announced before the call goes out, so the channel expects the socket that setSocket() hands
  // over in the reply.
  channel->awaitSocket();
  call({path, kCharacteristic, "AcquireWrite", {BluezProperties{}}, BluezCall::Returns::fdAndMtu},
       [identifier, weakChannel = std::weak_ptr(channel)](
           BluezBackend& self, const std::optional<BluezError>& error, BluezReply& reply) {
         auto channel = weakChannel.lock();
         Connection* connection = self.link(identifier);
         // The weak pointer ties the reply to its own channel: once the link has ended that
         // channel is dropped, and a socket for it is not given to the channel of a newer link.
         if (!channel || connection == nullptr) {
           return;
         }
         if (error) {
           channel->setSocket(FileDescriptor());  // without a socket the writes go as calls
           return;
         }
         // Anything smaller would make the subtraction in maximumWriteValueLength() wrap around,
         // and exactly 3 would leave no room for a value.
         if (reply.mtu > kAttributeHeader) {
           connection->mtu = reply.mtu;
         }
         channel->setSocket(std::move(reply.fd));
       });
}

bool BluezBackend::canSendWriteWithoutResponse(const std::string& identifier) const {
  std::lock_guard lock(sharedMutex_);
  if (linked_.count(identifier) == 0) {
    return false;
  }
  auto device = channels_.find(identifier);
  if (device == channels_.end()) {
    // Nothing has been discovered on this link yet, so no channel can be holding writes back.
    return true;
  }
  // The answer is for the whole peripheral, so a single channel that cannot send makes it false.
  return std::all_of(device->second.begin(), device->second.end(),
                     [](const auto& entry) { return entry.second->canSend(); });
}

std::size_t BluezBackend::maximumWriteValueLength(const std::string& identifier,
                                                  CBCharacteristicWriteType type) const {
  if (type == CBCharacteristicWriteType::withResponse) {
    return kMaxAttributeLength;  // the daemon makes a long write of what does not fit
  }
  auto it = connections_.find(identifier);
  // An MTU of 0 stands for one not yet known, which counts as the smallest.
  const std::size_t mtu =
      it == connections_.end() || it->second.mtu == 0 ? kDefaultMTU : it->second.mtu;
  // An MTU of 23 gives 20 bytes and one of 247 gives 244.
  return mtu - kAttributeHeader;
}

void BluezBackend::readRSSI(const std::string& identifier) {
  Connection* connection = link(identifier);
  if (connection == nullptr) {
    return;
  }
  // Nothing is asked of the daemon: the mirrored strength is used, or else the last one
  // advertised. If neither exists, the report carries 0 together with an error.
  auto rssi = BluezObjects::get<std::int64_t>(objects_.find(connection->path, kDevice), "RSSI");
  if (!rssi) {
    if (auto it = advertisedRSSI_.find(identifier); it != advertisedRSSI_.end()) {
      rssi = it->second;
    }
  }
  reportLater(identifier, [identifier, rssi](CBBackendClient& client) {
    if (rssi) {
      client.backendDidReadRSSI(identifier, static_cast<int>(*rssi), std::nullopt);
    } else {
      client.backendDidReadRSSI(identifier, 0,
                                makeCBError(CBError::unknown, "No signal strength is known yet."));
    }
  });
}

}  // namespace platform
