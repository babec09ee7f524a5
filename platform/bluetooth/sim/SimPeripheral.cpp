/*
 * Answers GATT requests from a flat attribute table and sends the results through the SimLink that
 * didConnect stored. A request takes mutex_, gives up when there is no link, copies what the
 * answer needs and hands link_->report a closure with a delay, so the answer shows the state at
 * request time even if the table changes meanwhile. Methods ending in Locked expect mutex_ to be
 * held; the public ones take it themselves and must not be called from there. A link ends through
 * didDisconnect or loseLinkLocked, and both clear the subscriptions.
 */
#include "platform/bluetooth/sim/SimPeripheral.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/bluetooth/CBError.h"

namespace platform {

namespace {

constexpr std::size_t kMaxAttributeLength = 512;
// Opcode (1 byte) and attribute handle (2 bytes) that precede the data in a write without
// response. The default MTU of 247 leaves 244 bytes for the value.
constexpr std::size_t kAttributeHeader = 3;

// An absent filter accepts everything, while a filter that is present but empty accepts nothing.
bool matches(const std::optional<std::vector<CBUUID>>& filter, const CBUUID& uuid) {
  return !filter || std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

}  // namespace

SimPeripheral::SimPeripheral(std::optional<std::string> name, std::vector<SimService> services,
                             std::string identifier)
    : identifier_(std::move(identifier)), name_(std::move(name)) {
  // Handles run on through services and their characteristics in one sequence, starting at 1
  // because 0 is not a valid ATT handle. Two services with two and one characteristics get 1
  // (service), 2, 3, then 4 (service), 5.
  std::uint16_t next = 1;
  std::vector<CBUUID> advertised;
  for (SimService& service : services) {
    const std::uint16_t serviceHandle = next++;
    services_.push_back({serviceHandle, service.uuid});
    advertised.push_back(service.uuid);
    for (SimCharacteristic& c : service.characteristics) {
      // The service handle stored here is what discoverCharacteristics filters on. The value is
      // moved out of the by-value parameter, and no subscription exists yet.
      attributes_.push_back(
          {next++, serviceHandle, c.uuid, c.properties, std::move(c.value), false});
    }
  }
  if (name_) {
    advertisement_[CBAdvertisementDataLocalNameKey] = *name_;
  }
  advertisement_[CBAdvertisementDataServiceUUIDsKey] = advertised;
  advertisement_[CBAdvertisementDataIsConnectable] = true;
}

SimPeripheral::~SimPeripheral() = default;

std::string SimPeripheral::makeIdentifier() {
  static std::atomic<unsigned long long> counter{0};
  // The text is 36 characters, 24 fixed and 12 hexadecimal digits, plus the terminator. The first
  // call ends in 000000000001 and the tenth in 00000000000A; the atomic increment keeps concurrent
  // callers from getting the same number.
  char text[37];
  std::snprintf(text, sizeof text, "51A0B1E0-0000-4000-8000-%012llX", ++counter);
  return text;
}

std::optional<std::string> SimPeripheral::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

void SimPeripheral::setName(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}

AdvertisementData SimPeripheral::advertisementData() const {
  std::lock_guard lock(mutex_);
  return advertisement_;
}

void SimPeripheral::setAdvertisementData(AdvertisementData advertisement) {
  std::lock_guard lock(mutex_);
  advertisement_ = std::move(advertisement);
}

int SimPeripheral::rssi() const {
  std::lock_guard lock(mutex_);
  return rssi_;
}

void SimPeripheral::setRSSI(int rssi) {
  std::lock_guard lock(mutex_);
  rssi_ = rssi;
}

Duration SimPeripheral::advertisingInterval() const {
  std::lock_guard lock(mutex_);
  return advertisingInterval_;
}

void SimPeripheral::setAdvertisingInterval(Duration interval) {
  std::lock_guard lock(mutex_);
  // A zero interval would advertise without end at one instant.
  advertisingInterval_ = std::max(interval, Duration(std::chrono::milliseconds(1)));
}

Duration SimPeripheral::connectionLatency() const {
  std::lock_guard lock(mutex_);
  return connectionLatency_;
}

// The radio reads this when it schedules an attempt, so a change does not move an attempt whose
// timer is already running.
void SimPeripheral::setConnectionLatency(Duration latency) {
  std::lock_guard lock(mutex_);
  connectionLatency_ = latency;
}

Duration SimPeripheral::linkLatency() const {
  std::lock_guard lock(mutex_);
  return linkLatency_;
}

// Affects answers queued from now on; those already handed to the link keep the delay they were
// given.
void SimPeripheral::setLinkLatency(Duration latency) {
  std::lock_guard lock(mutex_);
  linkLatency_ = latency;
}

std::size_t SimPeripheral::mtu() const {
  std::lock_guard lock(mutex_);
  return mtu_;
}

// The lower bound also protects maximumWriteValueLength, whose unsigned subtraction of 3 would
// wrap for a smaller MTU. Passing 0 stores 23, which gives a limit of 20 bytes.
void SimPeripheral::setMTU(std::size_t mtu) {
  std::lock_guard lock(mutex_);
  // The smallest MTU the protocol allows.
  mtu_ = std::max<std::size_t>(mtu, 23);
}

// The radio asks for this when connect is called and when the peripheral comes back into range.
// Changing it at another moment neither stops a running attempt nor starts a pending one.
void SimPeripheral::setNeverConnects(bool never) {
  std::lock_guard lock(mutex_);
  neverConnects_ = never;
}

bool SimPeripheral::neverConnects() const {
  std::lock_guard lock(mutex_);
  return neverConnects_;
}

// Read when the connection latency has run out, not when the attempt begins, so it can still
// decide an attempt that is under way.
void SimPeripheral::setRefusesConnections(bool refuses) {
  std::lock_guard lock(mutex_);
  refusesConnections_ = refuses;
}

bool SimPeripheral::refusesConnections() const {
  std::lock_guard lock(mutex_);
  return refusesConnections_;
}

void SimPeripheral::setRefusalCode(std::int64_t code) {
  std::lock_guard lock(mutex_);
  refusalCode_ = code;
}

void SimPeripheral::setRefusesWrites(bool refuses) {
  std::lock_guard lock(mutex_);
  refusesWrites_ = refuses;
}

void SimPeripheral::setLosesConfirmations(bool loses) {
  std::lock_guard lock(mutex_);
  losesConfirmations_ = loses;
}

void SimPeripheral::loseLink() {
  std::lock_guard lock(mutex_);
  loseLinkLocked();
}

bool SimPeripheral::isConnected() const {
  std::lock_guard lock(mutex_);
  return link_ != nullptr;
}

// If several characteristics share a UUID, the first in construction order answers. An unknown
// UUID gives nullopt, which differs from a known characteristic holding an empty value.
std::optional<ByteData> SimPeripheral::value(const CBUUID& characteristic) const {
  std::lock_guard lock(mutex_);
  for (const Attribute& a : attributes_) {
    if (a.uuid == characteristic) {
      return a.value;
    }
  }
  return std::nullopt;
}

// Changes the stored value without telling a subscribed client; notify does both. An unknown UUID
// is ignored.
void SimPeripheral::setValue(const CBUUID& characteristic, ByteData value) {
  std::lock_guard lock(mutex_);
  if (Attribute* a = attributeLocked(characteristic)) {
    a->value = std::move(value);
  }
}

// The value is stored even when false is returned for lack of a link or subscription, so a later
// read still sees it. With an unknown UUID nothing is stored.
bool SimPeripheral::notify(const CBUUID& characteristic, ByteData value) {
  std::lock_guard lock(mutex_);
  Attribute* a = attributeLocked(characteristic);
  return a != nullptr && notifyLocked(*a, std::move(value));
}

bool SimPeripheral::isNotifying(const CBUUID& characteristic) const {
  std::lock_guard lock(mutex_);
  for (const Attribute& a : attributes_) {
    if (a.uuid == characteristic) {
      return a.notifying;
    }
  }
  return false;
}

void SimPeripheral::setRecordsWrites(bool records) {
  std::lock_guard lock(mutex_);
  recordsWrites_ = records;
  if (!records) {
    // Swapping with an empty temporary hands the buffer over to be freed, whereas clear() would
    // leave the vector's capacity allocated.
    std::vector<ReceivedWrite>().swap(receivedWrites_);
  }
}

void SimPeripheral::clearReceivedWrites() {
  std::lock_guard lock(mutex_);
  receivedWrites_.clear();
}

std::vector<SimPeripheral::ReceivedWrite> SimPeripheral::receivedWrites() const {
  std::lock_guard lock(mutex_);
  return receivedWrites_;
}

void SimPeripheral::didConnect(std::shared_ptr<SimLink> link) {
  std::lock_guard lock(mutex_);
  // The radio calls this without its own lock, so the link may have been closed since it was made.
  // Storing a closed link would leave the peripheral looking connected after its disconnect had
  // already been handled.
  if (!link->isOpen()) {
    return;
  }
  link_ = std::move(link);
  linkOpenedLocked();
}

void SimPeripheral::didDisconnect() {
  std::lock_guard lock(mutex_);
  // When the peripheral ended the link itself, loseLinkLocked has already reset everything;
  // returning here keeps linkClosedLocked from running twice for one link.
  if (!link_) {
    return;
  }
  link_ = nullptr;
  for (Attribute& a : attributes_) {
    a.notifying = false;
  }
  linkClosedLocked();
}

void SimPeripheral::discoverServices(const std::optional<std::vector<CBUUID>>& services) {
  std::lock_guard lock(mutex_);
  if (!link_) {
    return;
  }
  std::vector<CBBackendService> found;
  for (const CBBackendService& s : services_) {
    if (matches(services, s.uuid)) {
      found.push_back(s);
    }
  }
  link_->report(linkLatency_, [found](CBBackendClient& client, const std::string& id) {
    client.backendDidDiscoverServices(id, found, std::nullopt);
  });
}

void SimPeripheral::discoverCharacteristics(std::uint16_t serviceHandle,
                                            const std::optional<std::vector<CBUUID>>& uuids) {
  std::lock_guard lock(mutex_);
  if (!link_) {
    return;
  }
  // A handle that belongs to no service yields an empty list and no error.
  std::vector<CBBackendCharacteristic> found;
  for (const Attribute& a : attributes_) {
    if (a.serviceHandle == serviceHandle && matches(uuids, a.uuid)) {
      found.push_back({a.handle, a.uuid, a.properties});
    }
  }
  link_->report(linkLatency_,
                [serviceHandle, found](CBBackendClient& client, const std::string& id) {
                  client.backendDidDiscoverCharacteristics(id, serviceHandle, found, std::nullopt);
                });
}

void SimPeripheral::setNotifyValue(std::uint16_t handle, bool enabled) {
  std::lock_guard lock(mutex_);
  Attribute* a = attributeLocked(handle);
  if (!link_ || a == nullptr) {
    return;
  }
  std::optional<NSError> error;
  if ((a->properties & (CBCharacteristicPropertyNotify | CBCharacteristicPropertyIndicate)) == 0) {
    error = makeCBATTError(CBATTError::requestNotSupported,
                           "The characteristic does not support notifications.");
  } else {
    // The subscription changes at once, although its confirmation waits for the link latency. On
    // the error path the flag keeps its old value, and that value is what gets reported.
    a->notifying = enabled;
  }
  const bool notifying = a->notifying;
  link_->report(linkLatency_,
                [handle, notifying, error](CBBackendClient& client, const std::string& id) {
                  client.backendDidUpdateNotificationState(id, handle, notifying, error);
                });
}

void SimPeripheral::readValue(std::uint16_t handle) {
  std::lock_guard lock(mutex_);
  Attribute* a = attributeLocked(handle);
  if (!link_ || a == nullptr) {
    return;
  }
  std::optional<NSError> error;
  if ((a->properties & CBCharacteristicPropertyRead) == 0) {
    error = makeCBATTError(CBATTError::readNotPermitted, "Reading is not permitted.");
  }
  // The value is copied now, so with a latency of 30 ms a setValue made 10 ms after the request
  // does not alter this answer.
  link_->report(linkLatency_,
                [handle, value = a->value, error](CBBackendClient& client, const std::string& id) {
                  client.backendDidUpdateValue(id, handle, value, error);
                });
}

void SimPeripheral::readRSSI() {
  std::lock_guard lock(mutex_);
  if (!link_) {
    return;
  }
  link_->report(linkLatency_, [rssi = rssi_](CBBackendClient& client, const std::string& id) {
    client.backendDidReadRSSI(id, rssi, std::nullopt);
  });
}

void SimPeripheral::writeValue(std::uint16_t handle, const ByteData& data,
                               CBCharacteristicWriteType type) {
  std::lock_guard lock(mutex_);
  if (!link_) {
    return;
  }
  Attribute* a = attributeLocked(handle);
  // A null attribute is passed on purpose: writeErrorLocked turns it into an invalid-handle error,
  // so a write with response to an unknown handle still gets an answer. A write without response
  // has no answer to carry the error and is dropped.
  if (auto error = writeErrorLocked(a, type)) {
    if (type == CBCharacteristicWriteType::withResponse) {
      confirmWriteLocked(handle, std::move(error), linkLatency_);
    }
    return;
  }
  // The attribute is non-null here because null would have produced an error above. The value is
  // stored at once and only the confirmation is delayed, so a read issued right after the write
  // returns the new data.
  takeWriteLocked(*a, data, type);
  if (type == CBCharacteristicWriteType::withResponse) {
    confirmWriteLocked(handle, std::nullopt, linkLatency_);
  }
}

// There is no queue to fill in this class, so being connected is the whole condition; a subclass
// can override it together with writeValue.
bool SimPeripheral::canSendWriteWithoutResponse() const {
  std::lock_guard lock(mutex_);
  return link_ != nullptr;
}

// Needs no link, since the answer depends on the write type and the configured MTU alone.
std::size_t SimPeripheral::maximumWriteValueLength(CBCharacteristicWriteType type) const {
  std::lock_guard lock(mutex_);
  return type == CBCharacteristicWriteType::withResponse ? kMaxAttributeLength
                                                         : mtu_ - kAttributeHeader;
}

// Looks among characteristics only. A service's handle, such as 1 for the first service, gives
// nullptr. The pointer refers into attributes_ and should be used while mutex_ is held.
SimPeripheral::Attribute* SimPeripheral::attributeLocked(std::uint16_t handle) {
  for (Attribute& a : attributes_) {
    if (a.handle == handle) {
      return &a;
    }
  }
  return nullptr;
}

SimPeripheral::Attribute* SimPeripheral::attributeLocked(const CBUUID& uuid) {
  for (Attribute& a : attributes_) {
    if (a.uuid == uuid) {
      return &a;
    }
  }
  return nullptr;
}

// The checks run from the table to the configured fault: an unknown handle or a missing property
// is reported with its own code, and the refusal code appears just for writes that would otherwise
// be taken.
std::optional<NSError> SimPeripheral::writeErrorLocked(const Attribute* attribute,
                                                       CBCharacteristicWriteType type) const {
  if (attribute == nullptr) {
    return makeCBATTError(CBATTError::invalidHandle, "The handle is invalid.");
  }
  const CBCharacteristicProperties needed = type == CBCharacteristicWriteType::withResponse
                                                ? CBCharacteristicPropertyWrite
                                                : CBCharacteristicPropertyWriteWithoutResponse;
  if ((attribute->properties & needed) == 0) {
    return makeCBATTError(CBATTError::writeNotPermitted, "Writing is not permitted.");
  }
  if (refusesWrites_) {
    return makeCBATTError(static_cast<CBATTError>(refusalCode_), "The write was refused.");
  }
  return std::nullopt;
}

void SimPeripheral::takeWriteLocked(Attribute& attribute, const ByteData& data,
                                    CBCharacteristicWriteType type) {
  attribute.value = data;
  if (recordsWrites_) {
    receivedWrites_.push_back({attribute.uuid, data, type});
  }
}

void SimPeripheral::confirmWriteLocked(std::uint16_t handle, std::optional<NSError> error,
                                       Duration delay) {
  // Losing confirmations suppresses rejections as well as successes, so the client hears nothing
  // in either case.
  if (!link_ || losesConfirmations_) {
    return;
  }
  link_->report(delay,
                [handle, error = std::move(error)](CBBackendClient& client, const std::string& id) {
                  client.backendDidWriteValue(id, handle, error);
                });
}

bool SimPeripheral::notifyLocked(Attribute& attribute, ByteData data) {
  // Stored before the subscription check so that reads agree with the latest notified value
  // whether or not it was sent. This is a copy because data is moved into the report below.
  attribute.value = data;
  if (!link_ || !attribute.notifying) {
    return false;
  }
  link_->report(Duration::zero(), [handle = attribute.handle, data = std::move(data)](
                                      CBBackendClient& client, const std::string& id) {
    client.backendDidUpdateValue(id, handle, data, std::nullopt);
  });
  return true;
}

void SimPeripheral::loseLinkLocked() {
  if (!link_) {
    return;
  }
  // The link is taken out and the state reset before close runs, so the peripheral already counts
  // as disconnected when the radio's close callback is reached. The local pointer keeps the link
  // alive through that call.
  auto link = std::move(link_);
  link_ = nullptr;
  for (Attribute& a : attributes_) {
    a.notifying = false;
  }
  linkClosedLocked();
  link->close(makeCBError(CBError::peripheralDisconnected, "The link to the peripheral was lost."));
}

}  // namespace platform
