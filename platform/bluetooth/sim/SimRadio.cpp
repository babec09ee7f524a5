/*
 * Connects simulated peripherals to backend clients: it delivers advertisements while some client
 * scans, takes each connection from request to end, and passes attribute requests to the linked
 * peripheral. An entry in connections_ is pending while it has neither link nor refusal, and then
 * becomes linked or refused. The usual pattern is to decide and change the tables under mutex_,
 * then call peripherals and clients after releasing it, because they may call back into the radio.
 * Timers hold weak references and look the state up again when they fire, so a late one finds
 * nothing to do.
 */
#include "platform/bluetooth/sim/SimRadio.h"

#include <algorithm>
#include <variant>

#include "platform/bluetooth/CBError.h"

namespace platform {

namespace {

// An advertisement without the key, or with a value of another type under it, counts as naming no
// services.
std::vector<CBUUID> servicesOf(const AdvertisementData& advertisement) {
  auto it = advertisement.find(CBAdvertisementDataServiceUUIDsKey);
  if (it == advertisement.end()) {
    return {};
  }
  const auto* advertised = std::get_if<std::vector<CBUUID>>(&it->second);
  return advertised == nullptr ? std::vector<CBUUID>{} : *advertised;
}

}  // namespace

SimRadio::SimRadio(RunLoop& loop, CBManagerState state) : loop_(loop), state_(state) {}

SimRadio::~SimRadio() {
  // The address of advertisingTimers_ serves as the owner tag of the advertising timers.
  // Connection attempts are scheduled without a tag, so they are cancelled one by one through
  // their ids.
  loop_.cancelAll(&advertisingTimers_);
  for (const auto& [identifier, connection] : connections_) {
    if (connection.attemptTimer != 0) {
      loop_.cancel(connection.attemptTimer);
    }
  }
}

void SimRadio::addPeripheral(const std::shared_ptr<SimPeripheral>& peripheral) {
  if (!peripheral) {
    return;
  }
  bool scanning = false;
  {
    std::lock_guard lock(mutex_);
    peripherals_[peripheral->identifier()] = peripheral;
    scanning = clients_.anyScan();
  }
  // startScan starts timers only for the peripherals known when the first scan begins, so one
  // added during a scan needs its own here.
  if (scanning) {
    advertiseLater(peripheral, peripheral->advertisingInterval());
  }
}

std::shared_ptr<SimPeripheral> SimRadio::peripheral(const std::string& identifier) const {
  std::lock_guard lock(mutex_);
  auto it = peripherals_.find(identifier);
  return it == peripherals_.end() ? nullptr : it->second;
}

void SimRadio::setState(CBManagerState state) {
  std::map<std::string, Connection> ended;
  std::vector<CBBackendClients::ClientPtr> clients;
  {
    std::lock_guard lock(mutex_);
    if (state == state_) {
      return;
    }
    state_ = state;
    if (state != CBManagerState::poweredOn) {
      // Taking the connections out under the lock means that linkClosed finds no entry left to
      // erase, and a request arriving meanwhile sees no link.
      ended.swap(connections_);
      clients_.endScans();
      loop_.cancelAll(&advertisingTimers_);
    }
    clients = clients_.live();
  }
  // The links' ends are told before the state.
  endConnections(ended,
                 makeCBError(CBError::peripheralDisconnected, "Bluetooth was switched off."));
  for (const auto& client : clients) {
    CBBackendClients::postState(loop_, client, state);
  }
}

void SimRadio::setInRange(const std::string& identifier, bool inRange) {
  auto p = peripheral(identifier);
  if (!p) {
    return;
  }
  // Asked before taking our lock: a peripheral may call into the radio under its own.
  const bool never = p->neverConnects();
  const Duration latency = p->connectionLatency();
  bool linked = false;
  {
    std::lock_guard lock(mutex_);
    // The set holds the identifiers that are out of range, so a count of 0 means in range; the
    // call returns when nothing would change.
    if (inRange == (outOfRange_.count(identifier) == 0)) {
      return;
    }
    auto it = connections_.find(identifier);
    if (inRange) {
      outOfRange_.erase(identifier);
      // Restarts only a pending attempt that has no timer. It keeps its attempt number, so
      // completeAttempt accepts it, and the full connection latency runs again from this moment.
      if (it != connections_.end() && !it->second.link && !it->second.refusal &&
          it->second.attemptTimer == 0 && !never) {
        it->second.attemptTimer = scheduleAttemptLocked(identifier, it->second.attempt, latency);
      }
    } else {
      outOfRange_.insert(identifier);
      // The request is not failed: its entry stays without a timer and waits for the peripheral to
      // return or the client to cancel.
      if (it != connections_.end() && it->second.attemptTimer != 0) {
        loop_.cancel(it->second.attemptTimer);
        it->second.attemptTimer = 0;
      }
      linked = it != connections_.end() && it->second.link;
    }
  }
  // Done after the lock is released, because linkClosed, the handler given to the link, takes
  // mutex_ itself.
  if (linked) {
    p->loseLink();
  }
}

void SimRadio::addClient(const std::shared_ptr<CBBackendClient>& client) {
  std::lock_guard lock(mutex_);
  clients_.add(client);
  CBBackendClients::postState(loop_, client, state_);
}

void SimRadio::removeClient(const CBBackendClient& client) {
  std::map<std::string, Connection> ended;
  {
    std::lock_guard lock(mutex_);
    clients_.remove(client);
    if (!clients_.anyScan()) {
      loop_.cancelAll(&advertisingTimers_);
    }
    for (auto it = connections_.begin(); it != connections_.end();) {
      // Owners are compared by address. The iterator moves on before extract removes the node, so
      // it stays valid.
      if (it->second.owner == &client) {
        ended.insert(connections_.extract(it++));
      } else {
        ++it;
      }
    }
  }
  // The client's pending requests and links end without an error.
  endConnections(ended, std::nullopt);
}

CBManagerState SimRadio::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void SimRadio::startScan(const std::shared_ptr<CBBackendClient>& client,
                         const std::optional<std::vector<CBUUID>>& services) {
  std::vector<std::shared_ptr<SimPeripheral>> starting;
  {
    std::lock_guard lock(mutex_);
    if (state_ != CBManagerState::poweredOn || !client) {
      return;
    }
    // Timers start only with the first scan. Starting them again for a second client would give
    // each peripheral two chains of timers and double its advertisements.
    const bool wasIdle = !clients_.anyScan();
    clients_.startScan(client, services);
    if (wasIdle) {
      for (const auto& [identifier, peripheral] : peripherals_) {
        // Copied so that the peripherals are asked for their intervals without the lock held.
        starting.push_back(peripheral);
      }
    }
  }
  for (const auto& peripheral : starting) {
    advertiseLater(peripheral, peripheral->advertisingInterval());
  }
}

void SimRadio::stopScan(const CBBackendClient& client) {
  std::lock_guard lock(mutex_);
  clients_.stopScan(client);
  if (!clients_.anyScan()) {
    loop_.cancelAll(&advertisingTimers_);
  }
}

bool SimRadio::isScanning(const CBBackendClient& client) const {
  std::lock_guard lock(mutex_);
  return clients_.isScanning(client);
}

std::optional<CBBackend::KnownPeripheral> SimRadio::knownPeripheral(
    const std::string& identifier) const {
  auto p = peripheral(identifier);
  if (!p) {
    return std::nullopt;
  }
  return KnownPeripheral{p->name()};
}

// True means that the request was recorded, not that a link exists; the outcome comes later
// through the client's callbacks. False means an unknown peripheral, no client, a radio not
// powered on, or an entry already pending or linked, whichever client owns it.
bool SimRadio::connect(const std::shared_ptr<CBBackendClient>& client,
                       const std::string& identifier) {
  auto p = peripheral(identifier);
  if (!p || !client) {
    return false;
  }
  // Asked before taking our lock: a peripheral may call into the radio under its own.
  const bool never = p->neverConnects();
  const Duration latency = p->connectionLatency();
  std::lock_guard lock(mutex_);
  if (state_ != CBManagerState::poweredOn) {
    return false;
  }
  if (auto it = connections_.find(identifier); it != connections_.end()) {
    if (!it->second.refusal) {
      return false;
    }
    connections_.erase(it);  // a new attempt replaces the refused one
  }
  Connection connection{client.get(), client, nullptr, 0, nextAttempt_++, std::nullopt};
  // Without a timer the request stays pending. setInRange can start it later if the peripheral was
  // merely out of range.
  if (!never && outOfRange_.count(identifier) == 0) {
    connection.attemptTimer = scheduleAttemptLocked(identifier, connection.attempt, latency);
  }
  // The timer is set before the entry exists, but completeAttempt needs mutex_ to look for it, so
  // even a zero latency cannot overtake this line.
  connections_.emplace(identifier, std::move(connection));
  return true;
}

RunLoop::TimerId SimRadio::scheduleAttemptLocked(const std::string& identifier,
                                                 std::uint64_t attempt, Duration latency) {
  return loop_.schedule(latency, [weak = weak_from_this(), identifier, attempt] {
    if (auto self = weak.lock()) {
      self->completeAttempt(identifier, attempt);
    }
  });
}

void SimRadio::completeAttempt(const std::string& identifier, std::uint64_t attempt) {
  auto p = peripheral(identifier);
  if (!p) {
    return;
  }
  const bool refuses = p->refusesConnections();
  const NSError refusal =
      makeCBError(CBError::connectionFailed, "The peripheral refused to connect.");
  std::shared_ptr<SimLink> link;
  std::weak_ptr<CBBackendClient> client;
  {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(identifier);
    // Drops a timer that outlived its request. If attempt 7 was cancelled and attempt 8 took its
    // place, the timer carrying 7 finds 8 and leaves the new request alone.
    if (it == connections_.end() || it->second.attempt != attempt || it->second.link) {
      return;
    }
    client = it->second.client;
    // The timer has fired, so its id must not be cancelled later or taken for a running attempt.
    it->second.attemptTimer = 0;
    if (refuses) {
      // Kept, so that the cancellation the client may still ask for is reported.
      it->second.refusal = refusal;
    } else {
      link = std::make_shared<SimLink>(loop_, client, identifier,
                                       [weak = weak_from_this(), identifier](const SimLink& l) {
                                         if (auto self = weak.lock()) {
                                           self->linkClosed(identifier, l);
                                         }
                                       });
      it->second.link = link;
    }
  }
  if (refuses) {
    loop_.post([client, identifier, refusal] {
      if (auto c = client.lock()) {
        c->backendDidFailToConnect(identifier, refusal);
      }
    });
    return;
  }
  // Posted before the peripheral learns of the link, so whatever it reports on opening reaches the
  // client after the connected report.
  link->report(Duration::zero(),
               [](CBBackendClient& c, const std::string& id) { c.backendDidConnect(id); });
  p->didConnect(link);
}

void SimRadio::linkClosed(const std::string& identifier, const SimLink& link) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(identifier);
  // Compares the link itself, not just the identifier: by the time an old link reports its end,
  // the entry may belong to a newer connection.
  if (it != connections_.end() && it->second.link.get() == &link) {
    connections_.erase(it);
  }
}

void SimRadio::cancelConnection(const CBBackendClient& client, const std::string& identifier) {
  std::map<std::string, Connection> ended;
  {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(identifier);
    // Only the client that asked for the connection can cancel it.
    if (it == connections_.end() || it->second.owner != &client) {
      return;
    }
    ended.insert(connections_.extract(it));
  }
  endConnections(ended, std::nullopt);
}

// Expects entries already taken out of connections_ and mutex_ not held, since looking up the
// peripheral locks it again.
void SimRadio::endConnections(const std::map<std::string, Connection>& ended,
                              const std::optional<NSError>& error) {
  for (const auto& [identifier, connection] : ended) {
    if (connection.link) {
      // The link delivers the disconnect report itself, behind the reports already posted, so this
      // branch must not post another.
      connection.link->close(error);
      if (auto p = peripheral(identifier)) {
        p->didDisconnect();
      }
      continue;
    }
    if (connection.attemptTimer != 0) {
      loop_.cancel(connection.attemptTimer);
    }
    // An entry without a link still gets a disconnect report. If it had been refused, the report
    // carries that refusal instead of the caller's error.
    loop_.post([client = connection.client, identifier = identifier,
                error = connection.refusal ? connection.refusal : error] {
      if (auto c = client.lock()) {
        c->backendDidDisconnect(identifier, error);
      }
    });
  }
}

// Gate for the attribute requests below: before a link is made, or once its entry is gone, it
// returns null and the request is dropped without a report. The shared pointer keeps the
// peripheral alive after the lock is released.
std::shared_ptr<SimPeripheral> SimRadio::linked(const std::string& identifier) const {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(identifier);
  if (it == connections_.end() || !it->second.link) {
    return nullptr;
  }
  auto p = peripherals_.find(identifier);
  return p == peripherals_.end() ? nullptr : p->second;
}

void SimRadio::discoverServices(const std::string& identifier,
                                const std::optional<std::vector<CBUUID>>& services) {
  if (auto p = linked(identifier)) {
    p->discoverServices(services);
  }
}

void SimRadio::discoverCharacteristics(const std::string& identifier, std::uint16_t serviceHandle,
                                       const std::optional<std::vector<CBUUID>>& uuids) {
  if (auto p = linked(identifier)) {
    p->discoverCharacteristics(serviceHandle, uuids);
  }
}

void SimRadio::setNotifyValue(const std::string& identifier, std::uint16_t handle, bool enabled) {
  if (auto p = linked(identifier)) {
    p->setNotifyValue(handle, enabled);
  }
}

void SimRadio::readValue(const std::string& identifier, std::uint16_t handle) {
  if (auto p = linked(identifier)) {
    p->readValue(handle);
  }
}

void SimRadio::writeValue(const std::string& identifier, std::uint16_t handle, const ByteData& data,
                          CBCharacteristicWriteType type) {
  if (auto p = linked(identifier)) {
    p->writeValue(handle, data, type);
  }
}

bool SimRadio::canSendWriteWithoutResponse(const std::string& identifier) const {
  auto p = linked(identifier);
  return p && p->canSendWriteWithoutResponse();
}

std::size_t SimRadio::maximumWriteValueLength(const std::string& identifier,
                                              CBCharacteristicWriteType type) const {
  // Looks the peripheral up directly, so the limit can be read before connecting; an unknown
  // identifier gives 0.
  auto p = peripheral(identifier);
  return p ? p->maximumWriteValueLength(type) : 0;
}

void SimRadio::readRSSI(const std::string& identifier) {
  if (auto p = linked(identifier)) {
    p->readRSSI();
  }
}

// Schedules a single advertisement; advertise calls this again to keep the chain going. The tag
// lets the whole set be cancelled when the last scan stops.
void SimRadio::advertiseLater(const std::shared_ptr<SimPeripheral>& peripheral, Duration delay) {
  loop_.schedule(
      delay,
      [weak = weak_from_this(), p = std::weak_ptr(peripheral)] {
        if (auto self = weak.lock()) {
          self->advertise(p);
        }
      },
      &advertisingTimers_);
}

void SimRadio::advertise(const std::weak_ptr<SimPeripheral>& weakPeripheral) {
  auto p = weakPeripheral.lock();
  if (!p) {
    return;
  }
  const std::string& identifier = p->identifier();
  const auto name = p->name();
  const auto advertisement = p->advertisementData();
  const int rssi = p->rssi();
  const Duration interval = p->advertisingInterval();
  std::vector<CBBackendClients::ClientPtr> scanners;
  bool silent = false;
  {
    std::lock_guard lock(mutex_);
    // Returning without a new timer ends this peripheral's chain; the next first scan starts
    // another.
    if (!clients_.anyScan()) {
      return;
    }
    silent = (connections_.count(identifier) != 0 && connections_.at(identifier).link) ||
             outOfRange_.count(identifier) != 0;
    scanners = clients_.scannersOf(servicesOf(advertisement));
    // Rearmed even when silent, so advertising resumes by itself after a disconnection or a return
    // to range. Doing it under the same lock as the scan check keeps stopScan from cancelling the
    // timers in between and leaving this one behind.
    advertiseLater(p, interval);
  }
  // A connected peripheral stops advertising; one out of range is not heard.
  if (silent) {
    return;
  }
  for (const auto& client : scanners) {
    // An earlier report may have stopped this scan.
    if (isScanning(*client)) {
      // Called without the lock, so the client may stop its scan or connect from inside the
      // callback.
      client->backendDidDiscover(identifier, name, advertisement, rssi);
    }
  }
}

}  // namespace platform
