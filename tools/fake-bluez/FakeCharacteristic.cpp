#include "tools/fake-bluez/FakeCharacteristic.h"

#include <sys/socket.h>

#include <cstdio>

#include "tools/fake-bluez/BluezText.h"
#include "tools/fake-bluez/FakeDevice.h"

namespace fakebluez {

namespace {

using platform::CBCharacteristicWriteType;

// The largest attribute value; longer requests are refused before they reach the link.
constexpr std::size_t kMaxAttributeLength = 512;
constexpr std::size_t kAttributeHeader = 3;

sdbus::Error notConnected() {
  return bluezError("NotConnected", "Not connected");
}

// The socket buffer the writer fills: a few packets, so that a busy link pushes back soon.
constexpr int kWriteSocketBuffer = 4096;

}  // namespace

FakeCharacteristic::FakeCharacteristic(FakeDevice& device, std::string path,
                                       const std::string& servicePath,
                                       const platform::CBBackendCharacteristic& characteristic)
    : device_(device),
      path_(std::move(path)),
      handle_(characteristic.handle),
      properties_(characteristic.properties),
      object_(sdbus::createObject(device.connection(), path_)) {
  const std::string& i = kCharacteristicInterface;
  object_->registerProperty("UUID").onInterface(i).withGetter(
      [uuid = uuidText(characteristic.uuid)] { return uuid; });
  object_->registerProperty("Handle").onInterface(i).withGetter([this] { return handle_; });
  object_->registerProperty("Service").onInterface(i).withGetter(
      [servicePath] { return sdbus::ObjectPath(servicePath); });
  object_->registerProperty("Flags").onInterface(i).withGetter(
      [flags = flagsOf(properties_)] { return flags; });
  object_->registerProperty("Value").onInterface(i).withGetter([this] { return value_; });
  object_->registerProperty("MTU").onInterface(i).withGetter([this] { return device_.mtu(); });
  if ((properties_ & (platform::CBCharacteristicPropertyNotify |
                      platform::CBCharacteristicPropertyIndicate)) != 0) {
    object_->registerProperty("Notifying").onInterface(i).withGetter([this] { return notifying_; });
  }
  if ((properties_ & platform::CBCharacteristicPropertyWriteWithoutResponse) != 0) {
    object_->registerProperty("WriteAcquired").onInterface(i).withGetter([this] {
      return writeAcquired_;
    });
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
  object_->registerMethod("StartNotify")
      .onInterface(i)
      .implementedAs([this](sdbus::Result<>&& result) { startNotify(std::move(result)); });
  object_->registerMethod("StopNotify")
      .onInterface(i)
      .implementedAs([this](sdbus::Result<>&& result) { stopNotify(std::move(result)); });
  object_->registerMethod("AcquireWrite")
      .onInterface(i)
      .withInputParamNames("options")
      .withOutputParamNames("fd", "mtu")
      .implementedAs([this](const Options& options) { return acquireWrite(options); });
  object_->finishRegistration();
}

void FakeCharacteristic::announce() {
  object_->emitInterfacesAddedSignal();
}

void FakeCharacteristic::requireLink() const {
  if (!device_.isUp()) {
    throw notConnected();
  }
}

void FakeCharacteristic::readValue(sdbus::Result<Bytes>&& result, const Options& options) {
  requireLink();
  if (auto offset = options.find("offset");
      offset != options.end() && !offset->second.containsValueOfType<std::uint16_t>()) {
    throw bluezError("InvalidArguments", "Invalid arguments in method call");
  }
  reads_.push_back(std::move(result));
  device_.backend().readValue(device_.identifier(), handle_);
}

void FakeCharacteristic::writeValue(sdbus::Result<>&& result, const Bytes& value,
                                    const Options& options) {
  requireLink();
  std::string type;
  if (auto it = options.find("type"); it != options.end()) {
    if (!it->second.containsValueOfType<std::string>()) {
      throw bluezError("InvalidArguments", "Invalid arguments in method call");
    }
    type = it->second.get<std::string>();
  }
  if (type.empty()) {
    type = (properties_ & platform::CBCharacteristicPropertyWrite) != 0 ? "request" : "command";
  }
  if (type != "request" && type != "command" && type != "reliable") {
    throw bluezError("InvalidArguments", "Invalid arguments in method call");
  }
  const bool request = type != "command";
  const auto needed = request ? platform::CBCharacteristicPropertyWrite
                              : platform::CBCharacteristicPropertyWriteWithoutResponse;
  if ((properties_ & needed) == 0) {
    throw bluezError("NotSupported", "Operation is not supported");
  }
  const std::size_t limit = request ? kMaxAttributeLength : device_.mtu() - kAttributeHeader;
  if (value.size() > limit) {
    throw bluezError("InvalidValueLength", "Invalid Length");
  }
  if (request && request_) {
    throw bluezError("InProgress", "In Progress");
  }
  // What went through the socket before this call is older: it goes first.
  device_.drainSockets();
  if (request) {
    request_ = std::move(result);
    device_.send({handle_, value, CBCharacteristicWriteType::withResponse, std::nullopt});
  } else {
    device_.send({handle_, value, CBCharacteristicWriteType::withoutResponse, std::move(result)});
  }
}

void FakeCharacteristic::startNotify(sdbus::Result<>&& result) {
  requireLink();
  if ((properties_ & (platform::CBCharacteristicPropertyNotify |
                      platform::CBCharacteristicPropertyIndicate)) == 0) {
    throw bluezError("NotSupported", "Operation is not supported");
  }
  notifyChanges_.emplace_back(true, std::move(result));
  device_.backend().setNotifyValue(device_.identifier(), handle_, true);
}

void FakeCharacteristic::stopNotify(sdbus::Result<>&& result) {
  requireLink();
  if (!notifying_) {
    throw bluezError("Failed", "No notify session started");
  }
  notifyChanges_.emplace_back(false, std::move(result));
  device_.backend().setNotifyValue(device_.identifier(), handle_, false);
}

std::tuple<sdbus::UnixFd, std::uint16_t> FakeCharacteristic::acquireWrite(const Options&) {
  requireLink();
  if ((properties_ & platform::CBCharacteristicPropertyWriteWithoutResponse) == 0) {
    throw bluezError("NotSupported", "Operation is not supported");
  }
  if (socket_ && socket_->isOpen()) {
    throw bluezError("NotPermitted", "Write acquired");
  }
  int pair[2] = {-1, -1};
  if (::socketpair(AF_LOCAL, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    throw bluezError("Failed", "Cannot create a socket pair");
  }
  platform::FileDescriptor theirs(pair[1]);
  ::setsockopt(theirs.get(), SOL_SOCKET, SO_SNDBUF, &kWriteSocketBuffer, sizeof kWriteSocketBuffer);
  socket_ = std::make_unique<WriteSocket>(
      device_.loop(), platform::FileDescriptor(pair[0]), [this] { return device_.canTake(); },
      [this](platform::ByteData packet) {
        if (packet.size() + kAttributeHeader > device_.mtu()) {
          std::fprintf(stderr, "fake-bluez: %s: a packet of %zu bytes is dropped (MTU %u)\n",
                       path_.c_str(), packet.size(), static_cast<unsigned>(device_.mtu()));
          return;
        }
        device_.send(
            {handle_, std::move(packet), CBCharacteristicWriteType::withoutResponse, std::nullopt});
      },
      [this] { setWriteAcquired(false); });
  setWriteAcquired(true);
  // The reply carries its own duplicate; ours closes when this returns.
  return {sdbus::UnixFd(theirs.get()), device_.mtu()};
}

void FakeCharacteristic::drainSocket() {
  if (socket_) {
    socket_->drain();
  }
}

void FakeCharacteristic::valueUpdated(const platform::ByteData& value,
                                      const std::optional<platform::NSError>& error) {
  if (!reads_.empty()) {
    auto read = std::move(reads_.front());
    reads_.pop_front();
    if (error) {
      read.returnError(bluezError("NotPermitted", "Read not permitted"));
      return;
    }
    read.returnResults(value);
  }
  if (!error) {
    value_ = value;
    object_->emitPropertiesChangedSignal(kCharacteristicInterface, {"Value"});
  }
}

void FakeCharacteristic::written(const std::optional<platform::NSError>& error) {
  if (!request_) {
    return;
  }
  auto reply = std::move(*request_);
  request_.reset();
  if (error) {
    reply.returnError(bluezError("NotPermitted", "Write not permitted"));
  } else {
    reply.returnResults();
  }
}

void FakeCharacteristic::notificationChanged(bool notifying,
                                             const std::optional<platform::NSError>& error) {
  setNotifying(notifying);
  if (notifyChanges_.empty()) {
    return;
  }
  auto [wanted, reply] = std::move(notifyChanges_.front());
  notifyChanges_.pop_front();
  if (error) {
    reply.returnError(bluezError("Failed", error->message()));
  } else {
    reply.returnResults();
  }
}

void FakeCharacteristic::linkDown() {
  const sdbus::Error gone = bluezError("Failed", "Not connected");
  for (auto& read : reads_) {
    read.returnError(gone);
  }
  reads_.clear();
  if (request_) {
    request_->returnError(gone);
    request_.reset();
  }
  for (auto& [wanted, reply] : notifyChanges_) {
    reply.returnError(gone);
  }
  notifyChanges_.clear();
  socket_.reset();
  setWriteAcquired(false);
  setNotifying(false);
}

void FakeCharacteristic::setNotifying(bool notifying) {
  if (notifying != notifying_) {
    notifying_ = notifying;
    object_->emitPropertiesChangedSignal(kCharacteristicInterface, {"Notifying"});
  }
}

void FakeCharacteristic::setWriteAcquired(bool acquired) {
  if (acquired != writeAcquired_) {
    writeAcquired_ = acquired;
    object_->emitPropertiesChangedSignal(kCharacteristicInterface, {"WriteAcquired"});
  }
}

}  // namespace fakebluez
