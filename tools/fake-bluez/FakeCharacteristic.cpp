#include "tools/fake-bluez/FakeCharacteristic.h"

#include <sys/socket.h>

#include <algorithm>

#include "platform/bluetooth/CBError.h"
#include "platform/bluetooth/bluez/BluezParsing.h"
#include "tools/fake-bluez/BluezText.h"
#include "tools/fake-bluez/FakeDevice.h"

namespace fakebluez {

namespace {

using platform::CBCharacteristicPropertyIndicate;
using platform::CBCharacteristicPropertyNotify;
using platform::CBCharacteristicPropertyWrite;
using platform::CBCharacteristicPropertyWriteWithoutResponse;

// The largest attribute value: the peripheral refuses a longer one (ATT 0x0D).
constexpr std::size_t kMaxAttributeLength = 512;
constexpr std::size_t kAttributeHeader = 3;
constexpr std::int64_t kInvalidAttributeValueLength = 0x0D;
// What a request dropped with its link answers (src/shared/gatt-client.c process_error).
constexpr std::int64_t kUnlikely = 0x0E;

// The socket buffer the writer fills: a few packets.
constexpr int kWriteSocketBuffer = 4096;

sdbus::Error invalidArguments() {
  return bluezError("InvalidArguments", "Invalid arguments in method call");
}

sdbus::Error attError(std::int64_t code) {
  return attErrorReply(platform::NSError::make(platform::CBATTErrorDomain, code, ""));
}

// parse_options() of src/gatt-client.c: "offset" must be a uint16 and "type" a string; other
// keys are ignored.
void parseOptions(const std::map<std::string, sdbus::Variant>& options, std::uint16_t& offset,
                  std::string* type) {
  for (const auto& [key, value] : options) {
    if (key == "offset") {
      if (!value.containsValueOfType<std::uint16_t>()) {
        throw invalidArguments();
      }
      offset = value.get<std::uint16_t>();
    }
    if (type != nullptr && key == "type") {
      if (!value.containsValueOfType<std::string>()) {
        throw invalidArguments();
      }
      *type = value.get<std::string>();
    }
  }
}

}  // namespace

FakeCharacteristic::FakeCharacteristic(FakeDevice& device, std::string path,
                                       std::string servicePath,
                                       const platform::CBBackendCharacteristic& characteristic)
    : device_(device),
      path_(std::move(path)),
      servicePath_(std::move(servicePath)),
      characteristic_(characteristic),
      object_(sdbus::createObject(device_.connection(), path_)) {
  const auto properties = characteristic_.properties;
  const std::string& i = kCharacteristicInterface;
  object_->registerProperty("UUID").onInterface(i).withGetter(
      [uuid = platform::BluezParsing::uuidText(characteristic_.uuid)] { return uuid; });
  object_->registerProperty("Service").onInterface(i).withGetter(
      [service = servicePath_] { return sdbus::ObjectPath(service); });
  object_->registerProperty("Value").onInterface(i).withGetter([this] { return value_; });
  if ((properties & (CBCharacteristicPropertyNotify | CBCharacteristicPropertyIndicate)) != 0) {
    object_->registerProperty("Notifying").onInterface(i).withGetter([this] { return notifying_; });
  }
  object_->registerProperty("Flags").onInterface(i).withGetter(
      [flags = flagsOf(properties)] { return flags; });
  if ((properties & CBCharacteristicPropertyWriteWithoutResponse) != 0) {
    object_->registerProperty("WriteAcquired").onInterface(i).withGetter([this] {
      return writeLocked_;
    });
  }
  if ((properties & CBCharacteristicPropertyNotify) != 0) {
    object_->registerProperty("NotifyAcquired").onInterface(i).withGetter([] { return false; });
  }
  object_->registerMethod("ReadValue")
      .onInterface(i)
      .withInputParamNames("options")
      .withOutputParamNames("value")
      .implementedAs([this](sdbus::Result<Bytes>&& result, const Options& options) {
        readValue(std::move(result), options);
      });
  object_->registerMethod("WriteValue")
      .onInterface(i)
      .withInputParamNames("value", "options")
      .implementedAs([this](sdbus::Result<>&& result, const Bytes& value, const Options& options) {
        writeValue(std::move(result), value, options);
      });
  object_->registerMethod("AcquireWrite")
      .onInterface(i)
      .withInputParamNames("options")
      .withOutputParamNames("fd", "mtu")
      .implementedAs(
          [this](Acquired&& result, const Options&) { acquireWrite(std::move(result)); });
  object_->registerMethod("StartNotify").onInterface(i).implementedAs([this](sdbus::Result<>&& r) {
    startNotify(std::move(r));
  });
  object_->registerMethod("StopNotify").onInterface(i).implementedAs([this] { stopNotify(); });
  object_->finishRegistration();
  showMTU(device_.isUp());
}

// characteristic_mtu_exists; tools/ble-emulator/TRACES.md, MTU property. The MTU exists only
// while the device has a GATT client, that is a link. The daemon's "exists" tests change what
// GetAll returns without a signal; a second table on the object's path, made and dropped with
// the link, does the same.
void FakeCharacteristic::showMTU(bool shown) {
  mtuTable_.reset();
  if (shown) {
    mtuTable_ = sdbus::createObject(device_.connection(), path_);
    mtuTable_->registerProperty("MTU").onInterface(kCharacteristicInterface).withGetter([this] {
      return device_.mtu();
    });
    mtuTable_->finishRegistration();
  }
}

void FakeCharacteristic::announce() {
  object_->emitInterfacesAddedSignal();
}

void FakeCharacteristic::unpublish() {
  object_->emitInterfacesRemovedSignal();
}

std::string FakeCharacteristic::sender() const {
  const auto* message = object_->getCurrentlyProcessedMessage();
  return message == nullptr ? std::string() : message->getSender();
}

// characteristic_read_value: one read in flight per characteristic; another one at the same
// offset waits for its answer, at another offset is InProgress.
void FakeCharacteristic::readValue(sdbus::Result<Bytes>&& result, const Options& options) {
  if (!device_.isUp()) {
    throw notConnected();
  }
  std::uint16_t offset = 0;
  parseOptions(options, offset, nullptr);
  if (readOffset_) {
    if (*readOffset_ != offset) {
      throw bluezError("InProgress", "In Progress");
    }
    reads_.push_back(std::move(result));
    return;
  }
  readOffset_ = offset;
  reads_.push_back(std::move(result));
  device_.backend().readValue(device_.identifier(), handle());
}

// characteristic_write_value, in its order of checks.
void FakeCharacteristic::writeValue(sdbus::Result<>&& result, const Bytes& value,
                                    const Options& options) {
  if (!device_.isUp()) {
    throw notConnected();
  }
  // doc/gatt-api.txt, AcquireWrite (tools/ble-emulator/TRACES.md, Write lock): "Usage of
  // WriteValue will be locked causing it to return NotPermitted error."
  if (writeLocked_) {
    throw bluezError("NotPermitted", "Write acquired");
  }
  if (request_) {
    throw bluezError("InProgress", "In Progress");
  }
  std::uint16_t offset = 0;
  std::string type;
  parseOptions(options, offset, &type);
  const auto properties = characteristic_.properties;
  // Without a type: a request if the characteristic takes them, else a command. A request goes
  // to the peripheral whatever the flags say; it answers for itself.
  const bool request = type == "request" || type == "reliable" ||
                       (type.empty() && (properties & CBCharacteristicPropertyWrite) != 0);
  if (request) {
    // Longer than MTU - 3 is a long write; longer than an attribute holds, the peripheral
    // refuses.
    if (value.size() > kMaxAttributeLength) {
      throw attError(kInvalidAttributeValueLength);
    }
    request_ = std::move(result);
    device_.queueRequest(handle(), value);
    return;
  }
  if ((!type.empty() && type != "command") || offset != 0 ||
      (type.empty() && (properties & CBCharacteristicPropertyWriteWithoutResponse) == 0)) {
    throw bluezError("NotSupported", "Operation is not supported");
  }
  // bt_att_send refuses a PDU longer than the MTU.
  if (value.size() + kAttributeHeader > device_.mtu()) {
    throw bluezError("Failed", "Failed to initiate write");
  }
  // Answered once queued, not once sent: bt_gatt_client_write_without_response only queues.
  device_.queueCommand(handle(), value);
  result.returnResults();
}

// characteristic_start_notify: a session per client, kept across links; the reply waits for the
// peripheral's CCC write unless the notifications are on already.
void FakeCharacteristic::startNotify(sdbus::Result<>&& result) {
  if (device_.isDisconnecting()) {
    throw bluezError("NotConnected", "Not Connected");
  }
  if ((characteristic_.properties &
       (CBCharacteristicPropertyNotify | CBCharacteristicPropertyIndicate)) == 0) {
    throw bluezError("NotSupported", "Operation is not supported");
  }
  const std::string client = sender();
  if (auto it = sessions_.find(client); it != sessions_.end()) {
    if (!it->second) {
      throw bluezError("InProgress", "In Progress");
    }
    result.returnResults();
    return;
  }
  const bool alreadyOn = std::any_of(sessions_.begin(), sessions_.end(),
                                     [](const auto& session) { return session.second; });
  sessions_[client] = device_.isUp();
  // Not connected: the session is kept and registered when a link comes.
  if (!device_.isUp() || alreadyOn) {
    result.returnResults();
    return;
  }
  subscribing_.emplace_back(client, std::move(result));
  device_.backend().setNotifyValue(device_.identifier(), handle(), true);
}

// characteristic_stop_notify: answered at once; the last session writes the CCC off.
void FakeCharacteristic::stopNotify() {
  if (sessions_.erase(sender()) == 0) {
    throw bluezError("Failed", "No notify session started");
  }
  if (sessions_.empty()) {
    if (device_.isUp()) {
      device_.backend().setNotifyValue(device_.identifier(), handle(), false);
    }
    setNotifying(false);
  }
}

void FakeCharacteristic::clientLeft(const std::string& name) {
  if (sessions_.erase(name) != 0 && sessions_.empty()) {
    if (device_.isUp()) {
      device_.backend().setNotifyValue(device_.identifier(), handle(), false);
    }
    setNotifying(false);
  }
}

// characteristic_acquire_write: the lock holds from this call on; the socket comes once the
// GATT client is ready.
void FakeCharacteristic::acquireWrite(Acquired&& result) {
  if (!device_.isUp()) {
    throw notConnected();
  }
  if (writeLocked_) {
    throw bluezError("NotPermitted", "Write acquired");
  }
  if ((characteristic_.properties & CBCharacteristicPropertyWriteWithoutResponse) == 0) {
    throw bluezError("NotSupported", "Operation is not supported");
  }
  writeLocked_ = true;
  if (!device_.isGattReady()) {
    acquiring_ = std::move(result);
    return;
  }
  answerAcquire(std::move(result));
}

// create_sock: a SOCK_SEQPACKET pair; every packet is read as it comes (sock_read) and queued
// as a write command; one longer than the MTU allows is dropped, as bt_att_send refuses it.
void FakeCharacteristic::answerAcquire(Acquired&& result) {
  int pair[2] = {-1, -1};
  if (::socketpair(AF_LOCAL, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    writeLocked_ = false;
    result.returnError(bluezError("Failed", "Input/output error"));
    return;
  }
  platform::FileDescriptor theirs(pair[1]);
  ::setsockopt(theirs.get(), SOL_SOCKET, SO_SNDBUF, &kWriteSocketBuffer, sizeof kWriteSocketBuffer);
  socket_ = std::make_unique<WriteSocket>(
      device_.loop(), platform::FileDescriptor(pair[0]),
      [this](platform::ByteData packet) {
        if (packet.size() + kAttributeHeader <= device_.mtu()) {
          device_.queueCommand(handle(), std::move(packet));
        }
      },
      [this] { unlockWrite(); });
  object_->emitPropertiesChangedSignal(kCharacteristicInterface, {"WriteAcquired"});
  // The reply carries its own duplicate; ours closes when this returns.
  result.returnResults(sdbus::UnixFd(theirs.get()), device_.mtu());
}

// destroy_sock: the writer closed its end, or the link shut the socket down.
void FakeCharacteristic::unlockWrite() {
  if (writeLocked_) {
    writeLocked_ = false;
    object_->emitPropertiesChangedSignal(kCharacteristicInterface, {"WriteAcquired"});
  }
}

void FakeCharacteristic::linkUp() {
  showMTU(true);
  // btd_gatt_client_connected: every session is registered again on the new link.
  if (!sessions_.empty()) {
    for (auto& [client, registered] : sessions_) {
      registered = true;
    }
    device_.backend().setNotifyValue(device_.identifier(), handle(), true);
  }
}

void FakeCharacteristic::gattReady() {
  if (acquiring_) {
    auto result = std::move(*acquiring_);
    acquiring_.reset();
    answerAcquire(std::move(result));
  }
}

void FakeCharacteristic::linkDown() {
  // The requests in flight end as the ATT channel drops them.
  for (auto& read : reads_) {
    read.returnError(attError(kUnlikely));
  }
  reads_.clear();
  readOffset_.reset();
  if (request_) {
    request_->returnError(attError(kUnlikely));
    request_.reset();
  }
  for (auto& [client, reply] : subscribing_) {
    reply.returnError(attError(kUnlikely));
  }
  subscribing_.clear();
  if (acquiring_) {
    acquiring_->returnError(notConnected());
    acquiring_.reset();
    writeLocked_ = false;
  }
  // btd_gatt_client_disconnected shuts the sockets down and clears the sessions' registration.
  socket_.reset();
  unlockWrite();
  for (auto& [client, registered] : sessions_) {
    registered = false;
  }
  showMTU(false);
}

void FakeCharacteristic::valueUpdated(const platform::ByteData& value,
                                      const std::optional<platform::NSError>& error) {
  if (!reads_.empty() && error) {
    for (auto& read : reads_) {
      read.returnError(attErrorReply(*error));
    }
    reads_.clear();
    readOffset_.reset();
    return;
  }
  if (error) {
    return;
  }
  value_ = value;
  // write_characteristic_cb flushes the Value signal before the read's reply goes out.
  object_->emitPropertiesChangedSignal(kCharacteristicInterface, {"Value"});
  for (auto& read : reads_) {
    read.returnResults(value);
  }
  reads_.clear();
  readOffset_.reset();
}

void FakeCharacteristic::written(const std::optional<platform::NSError>& error) {
  if (!request_) {
    return;
  }
  auto reply = std::move(*request_);
  request_.reset();
  if (error) {
    reply.returnError(attErrorReply(*error));
  } else {
    reply.returnResults();
  }
}

// register_notify_cb: a CCC write that failed ends the session; one that worked turns
// Notifying on.
void FakeCharacteristic::notificationChanged(const std::optional<platform::NSError>& error) {
  if (subscribing_.empty()) {
    if (!error && !sessions_.empty()) {
      setNotifying(true);
    }
    return;
  }
  auto [client, reply] = std::move(subscribing_.front());
  subscribing_.pop_front();
  if (error) {
    sessions_.erase(client);
    reply.returnError(attErrorReply(*error));
    return;
  }
  setNotifying(true);
  reply.returnResults();
}

void FakeCharacteristic::setNotifying(bool notifying) {
  if (notifying != notifying_) {
    notifying_ = notifying;
    object_->emitPropertiesChangedSignal(kCharacteristicInterface, {"Notifying"});
  }
}

}  // namespace fakebluez
