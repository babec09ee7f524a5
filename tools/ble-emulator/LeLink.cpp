#include "tools/ble-emulator/LeLink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/bluetooth/CBError.h"
#include "tools/ble-emulator/AttProtocol.h"
#include "tools/ble-emulator/Management.h"
#include "tools/ble-emulator/Trace.h"

namespace bleemu {

namespace {

// The kernel gives an LE connection attempt this long (HCI_LE_CONN_TIMEOUT).
constexpr auto kConnectTimeout = platform::seconds(20);
// A link whose last L2CAP channel closed is dropped this much later (HCI_DISCONN_TIMEOUT).
constexpr auto kIdleTimeout = platform::seconds(2);
constexpr std::uint16_t kLargestMtu = 517;
// One connection event at the shortest interval the protocol allows (7.5 ms).
constexpr auto kFeatureExchange = std::chrono::microseconds(7500);

// The peripheral's answer as an ATT error code: its own code, or Unlikely Error for a failure
// of the link itself.
std::optional<std::uint8_t> attCodeOf(const std::optional<platform::NSError>& error) {
  if (!error) {
    return std::nullopt;
  }
  if (error->domain == platform::CBATTErrorDomain && error->code > 0 && error->code <= 0xFF) {
    return static_cast<std::uint8_t>(error->code);
  }
  return att::error::unlikelyError;
}

// The socket error of a failed attempt, by its management status.
int errnoOf(std::uint8_t status) {
  switch (status) {
    case mgmt::status::timeout:
      return ETIMEDOUT;
    case mgmt::status::notPowered:
      return ECONNABORTED;
    default:
      return ECONNREFUSED;
  }
}

// The socket error of a link gone down, by its management reason (the kernel's bt_to_errno of
// the HCI reason behind it).
int errnoOfReason(std::uint8_t reason) {
  switch (reason) {
    case mgmt::reason::connectionTimeout:
      return ETIMEDOUT;
    case mgmt::reason::remoteHost:
      return ECONNRESET;
    default:
      return ECONNABORTED;
  }
}

}  // namespace

LeLink::LeLink(platform::RunLoop& loop, platform::CBBackend& radio,
               std::shared_ptr<platform::CBBackendClient> client, GattTables& tables,
               Events& events, platform::FileDescriptor socket, std::uint16_t handle)
    : loop_(loop),
      radio_(radio),
      client_(std::move(client)),
      tables_(tables),
      events_(events),
      socket_(loop, std::move(socket)),
      handle_(handle) {
  socket_.setHandlers(
      {[this](const platform::ByteData& packet, platform::FileDescriptor passed) {
         received(packet, std::move(passed));
       },
       [this] { centralClosed(); },
       // The controller takes no more from the host while the link's buffers are full.
       [this] { return state_ != State::up || radio_.canSendWriteWithoutResponse(identifier_); }});
}

LeLink::~LeLink() {
  loop_.cancelAll(&timers_);
  if (radioAsked_) {
    radio_.cancelConnection(*client_, identifier_);
  }
}

DeviceAddress LeLink::address() const {
  DeviceAddress address;
  std::copy(std::begin(request_.destination), std::end(request_.destination),
            address.bytes.begin());
  return address;
}

void LeLink::received(const platform::ByteData& packet, platform::FileDescriptor passed) {
  if (state_ == State::up) {
    trace("att <", packet);
    server_->received(packet);
    return;
  }
  if (state_ != State::requested) {
    return;
  }
  if (packet.size() != sizeof request_ || !passed) {
    end(End{End::Kind::silent}, std::nullopt);
    return;
  }
  std::memcpy(&request_, packet.data(), sizeof request_);
  connecting_ = std::move(passed);
  events_.linkRequested(*this);
}

void LeLink::connect(const std::string& identifier, const std::string& name) {
  identifier_ = identifier;
  name_ = name;
  state_ = State::connecting;
  loop_.schedule(
      kConnectTimeout, [this] { disconnect(mgmt::reason::localHost, mgmt::status::timeout); },
      &timers_);
  // An address no peripheral answers to: the attempt runs until cancelled or timed out.
  radioAsked_ = !identifier_.empty() && radio_.connect(client_, identifier_);
}

void LeLink::refuse(int error) {
  end(End{End::Kind::silent}, error);
}

void LeLink::disconnect(std::uint8_t reason, std::uint8_t status) {
  if (state_ == State::ended || endAsked_) {
    return;
  }
  const bool up = state_ == State::up;
  endAsked_ = up ? End{End::Kind::down, reason} : End{End::Kind::failed, status};
  if (radioAsked_) {
    radio_.cancelConnection(*client_, identifier_);  // it ends once the radio reports
    return;
  }
  end(*endAsked_, up ? std::nullopt : std::optional<int>(errnoOf(status)));
}

void LeLink::abandon(std::uint8_t reason) {
  if (state_ == State::ended) {
    return;
  }
  const bool up = state_ == State::up;
  End how = up ? End{End::Kind::down, reason} : End{End::Kind::failed, mgmt::status::notPowered};
  // The radio's report of the end comes later, for nobody.
  how.radioOwed = radioAsked_;
  if (radioAsked_) {
    radio_.cancelConnection(*client_, identifier_);
    radioAsked_ = false;
  }
  end(how, up ? std::nullopt : std::optional<int>(ECONNABORTED));
}

void LeLink::centralClosed() {
  switch (state_) {
    case State::requested:
      end(End{End::Kind::silent}, std::nullopt);
      break;
    case State::connecting:
      // The attempt is cancelled (LE Create Connection Cancel): it fails as Unknown Connection
      // Identifier, which the kernel reports as Not Connected.
      disconnect(mgmt::reason::localHost, mgmt::status::notConnected);
      break;
    case State::up:
      loop_.schedule(
          kIdleTimeout, [this] { disconnect(mgmt::reason::localHost, 0); }, &timers_);
      break;
    case State::ended:
      break;
  }
}

void LeLink::radioConnected() {
  if (state_ != State::connecting || endAsked_) {
    return;
  }
  if (tables_.count(identifier_) != 0) {
    learnt();
    return;
  }
  radio_.discoverServices(identifier_, std::nullopt);
}

void LeLink::servicesFound(const std::vector<platform::CBBackendService>& services) {
  if (state_ != State::connecting || endAsked_) {
    return;
  }
  learning_.clear();
  for (const auto& service : services) {
    learning_.push_back({service, {}});
  }
  servicesLeft_ = services.size();
  if (servicesLeft_ == 0) {
    tables_[identifier_] = learning_;
    learnt();
    return;
  }
  for (const auto& service : services) {
    radio_.discoverCharacteristics(identifier_, service.handle, std::nullopt);
  }
}

void LeLink::characteristicsFound(std::uint16_t serviceHandle,
                                  const std::vector<platform::CBBackendCharacteristic>& found) {
  if (state_ != State::connecting || endAsked_ || servicesLeft_ == 0) {
    return;
  }
  for (auto& table : learning_) {
    if (table.service.handle == serviceHandle) {
      table.characteristics = found;
    }
  }
  if (--servicesLeft_ == 0) {
    tables_[identifier_] = learning_;
    learnt();
  }
}

void LeLink::learnt() {
  server_ = std::make_unique<AttServer>(AttDatabase(name_, tables_.at(identifier_)),
                                        static_cast<AttServer::Peripheral&>(*this),
                                        [this](const platform::ByteData& pdu) {
                                          trace("att >", pdu);
                                          socket_.send(pdu);
                                        });
  state_ = State::up;
  loop_.cancelAll(&timers_);
  events_.linkUp(*this);
  // The kernel tells the host of the connection (Device Connected) and then reads the remote's
  // LE features, a round trip over the air, before the L2CAP channel is ready: the daemon
  // hears of the link before its socket connects.
  loop_.schedule(
      kFeatureExchange,
      [this] {
        answer(0);
        if (!socket_.isOpen()) {
          centralClosed();  // the central left while the link came up
        }
      },
      &timers_);
}

void LeLink::radioFailed() {
  if (state_ != State::connecting) {
    return;
  }
  radioAsked_ = false;
  if (endAsked_) {
    end(*endAsked_, errnoOf(endAsked_->code));
    return;
  }
  end(End{End::Kind::failed, mgmt::status::connectFailed}, ECONNREFUSED);
}

void LeLink::radioDisconnected() {
  if (!radioAsked_) {
    return;
  }
  radioAsked_ = false;
  if (endAsked_) {
    const bool up = endAsked_->kind == End::Kind::down;
    end(*endAsked_, up ? std::nullopt : std::optional<int>(errnoOf(endAsked_->code)));
  } else if (state_ == State::up) {
    // Nobody here asked: the peripheral went out of reach (supervision timeout).
    end(End{End::Kind::down, mgmt::reason::connectionTimeout}, std::nullopt);
  } else {
    end(End{End::Kind::failed, mgmt::status::connectFailed}, ECONNREFUSED);
  }
}

void LeLink::valueReported(std::uint16_t handle, const platform::ByteData& value,
                           const std::optional<platform::NSError>& error) {
  if (state_ == State::up) {
    server_->valueReported(handle, value, attCodeOf(error));
  }
}

void LeLink::writeAnswered(std::uint16_t handle, const std::optional<platform::NSError>& error) {
  if (state_ == State::up) {
    server_->writeAnswered(handle, attCodeOf(error));
  }
}

void LeLink::subscriptionAnswered(std::uint16_t handle,
                                  const std::optional<platform::NSError>& error) {
  if (state_ == State::up) {
    server_->subscriptionAnswered(handle, attCodeOf(error));
  }
}

void LeLink::answer(int error) {
  if (!connecting_) {
    return;
  }
  const wire::ConnectAnswer reply{error, handle_};
  platform::ByteData bytes(sizeof reply);
  std::memcpy(bytes.data(), &reply, sizeof reply);
  socket_.send(bytes);
  connecting_ = platform::FileDescriptor();  // the central's socket wakes up
}

void LeLink::end(End how, std::optional<int> answerError) {
  if (state_ == State::ended) {
    return;
  }
  const bool wasUp = state_ == State::up;
  state_ = State::ended;
  loop_.cancelAll(&timers_);
  events_.linkEnded(*this, how);
  if (wasUp) {
    wire::LinkEnd last;
    last.error = errnoOfReason(how.code);
    platform::ByteData bytes(sizeof last);
    std::memcpy(bytes.data(), &last, sizeof last);
    socket_.send(bytes);
  }
  if (answerError) {
    answer(*answerError);
  }
  socket_.finish();
  connecting_ = platform::FileDescriptor();
}

void LeLink::read(std::uint16_t simHandle) {
  radio_.readValue(identifier_, simHandle);
}

void LeLink::write(std::uint16_t simHandle, const platform::ByteData& value,
                   platform::CBCharacteristicWriteType type) {
  radio_.writeValue(identifier_, simHandle, value, type);
}

void LeLink::subscribe(std::uint16_t simHandle, bool enabled) {
  radio_.setNotifyValue(identifier_, simHandle, enabled);
}

std::uint16_t LeLink::mtu() const {
  const std::size_t payload = radio_.maximumWriteValueLength(
      identifier_, platform::CBCharacteristicWriteType::withoutResponse);
  return static_cast<std::uint16_t>(
      std::clamp<std::size_t>(payload + 3, att::kDefaultMtu, kLargestMtu));
}

}  // namespace bleemu
