/*
 * Gives a tool a step-by-step view of one bridge link over a manager that reports through
 * callbacks. Each step starts something and runs the main run loop in waitFor until the delegate
 * methods have filled in the fields it waits for; what goes wrong is thrown as a ToolFailure with
 * its exit status. The usual order is open, waitPoweredOn, find, connect and then request, and the
 * destructor closes the link. The callbacks compare peripherals with connecting_ and connected_,
 * so reports about other devices do not disturb the session.
 */
#include "tools/kly/BridgeSession.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "KLYBLELibrary/ParseUtils.h"
#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/CBManagerState.h"
#include "platform/bluetooth/CBService.h"
#include "platform/foundation/RunLoop.h"
#include "tools/kly/ExitStatus.h"
#include "tools/kly/Interrupt.h"

namespace kly::tool {

namespace {

using platform::seconds;

// The manager gives up an attempt after 2.0 s; its cancellation report follows shortly.
constexpr auto connectDeadline = seconds(4.0);
// Covers finding all three characteristics and learning a write length above zero.
constexpr auto setupDeadline = seconds(3.0);
constexpr auto disconnectDeadline = seconds(2.0);
// Running out of this one is not a failure: connect goes on without the reply.
constexpr auto modemReplyDeadline = seconds(1.0);

// Taking unsigned char keeps std::toupper defined for bytes above 0x7F, as in a UTF-8 name.
std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string nameOf(const platform::CBPeripheral& peripheral) {
  return peripheral.name().value_or(peripheral.identifier());
}

}  // namespace

// The delegate is set here and not in the constructor, where no shared_ptr to the session exists
// yet.
std::shared_ptr<BridgeSession> BridgeSession::open(Interrupt& interrupt, bool debug) {
  auto session = std::make_shared<BridgeSession>(interrupt);
  auto& manager = session->manager();
  manager.setIsDebug(debug);
  manager.setDelegate(session);
  return session;
}

BridgeSession::BridgeSession(Interrupt& interrupt) : interrupt_(interrupt) {}

// Also closes the link when a ToolFailure unwinds the caller.
BridgeSession::~BridgeSession() {
  disconnect();
}

KLYBLEManager& BridgeSession::manager() const {
  return *KLYBLEManager::getInstance();
}

// Returns false on a timeout and leaves it to the caller whether that is an error. An interrupt or
// a lost link ends the wait early and throws, even if `done` holds as well. `done` is asked again
// after the loop, so it must bear repeated calls.
bool BridgeSession::waitFor(const std::function<bool()>& done, Duration timeout) {
  platform::RunLoop::main().runUntil([&] { return done() || interrupt_.requested() || linkLost_; },
                                     timeout);
  failIfBroken();
  return done();
}

// An interrupt is reported ahead of a lost link. connect does not clear linkLost_, so after a loss
// the waits of this session keep throwing.
void BridgeSession::failIfBroken() const {
  if (interrupt_.requested()) {
    throw ToolFailure(ExitStatus::interrupted, "interrupted; the link is closed");
  }
  if (linkLost_) {
    throw ToolFailure(ExitStatus::linkLost, "已断开连接 (link lost)");
  }
}

void BridgeSession::waitPoweredOn(Duration timeout) {
  const auto poweredOn = [this] {
    const auto central = manager().centralManager();
    return central && central->state() == platform::CBManagerState::poweredOn;
  };
  // An adapter error ends the wait early, but the state decides: if the adapter is on by then, the
  // error is passed over.
  waitFor([&] { return poweredOn() || adapterError_.has_value(); }, timeout);
  if (!poweredOn()) {
    throw ToolFailure(ExitStatus::bluetoothUnavailable,
                      "Bluetooth is not available: " +
                          (adapterError_ ? adapterError_->message() : std::string("no answer")));
  }
}

std::shared_ptr<platform::CBPeripheral> BridgeSession::find(const std::string& target,
                                                            Duration timeout) {
  // Upper case is for the identifier only. A name has to match as typed, so bx726-a does not find
  // BX726-A.
  const std::string wanted = upper(target);
  std::shared_ptr<platform::CBPeripheral> found;
  const auto match = [&] {
    // Devices reported before the call count too, so a known target is found without waiting for a
    // new report.
    for (const auto& advertiser : advertisers_) {
      const auto& p = advertiser.peripheral;
      if (p->identifier() == wanted || p->name() == target) {
        found = p;
        return true;
      }
    }
    return false;
  };
  if (!waitFor(match, timeout)) {
    throw ToolFailure(ExitStatus::noSuchDevice, "no such device: " + target);
  }
  return found;
}

// Goes through three waits: for the link, for the characteristics and for the modem-line reply.
// The first two throw when they fail.
void BridgeSession::connect(const std::shared_ptr<platform::CBPeripheral>& peripheral) {
  // Set before the manager is asked, because the state callback accepts a connection only from the
  // peripheral held here.
  connecting_ = peripheral;
  connectionError_.reset();
  // Drops data, replies and characteristics of an earlier link, which would otherwise satisfy the
  // waits below at once.
  received_.clear();
  reply86_.reset();
  reply87_.reset();
  fff1_ = fff2_ = fff3_ = nullptr;
  manager().connect(peripheral);
  waitFor([this] { return connected_ != nullptr || connectionError_.has_value(); },
          connectDeadline);
  // A refused attempt and a timeout both end here with the same status. With connecting_ cleared,
  // a late success report is ignored.
  if (connected_ == nullptr) {
    connecting_ = nullptr;
    throw ToolFailure(ExitStatus::connectionTimeout,
                      "连接超时 (connection timed out): " + nameOf(*peripheral));
  }
  const bool ready =
      waitFor([this] { return fff1_ && fff2_ && fff3_ && manager().writeWithoutMaxLen() > 0; },
              setupDeadline);
  // The link is still up at this point; disconnect or the destructor closes it.
  if (!ready) {
    throw ToolFailure(ExitStatus::notABridge,
                      nameOf(*peripheral) + " has no bridge service (FFF1, FFF2, FFF3)");
  }
  // The manager sends the modem-line command on its own; take its reply here, so that it is
  // not mistaken for the reply to a later command.
  waitFor([this] { return reply87_.has_value(); }, modemReplyDeadline);
}

// Types other than 0x86 and 0x87 are not kept, so they give no value.
std::optional<platform::ByteData> BridgeSession::reply(std::uint8_t type) const {
  return type == 0x86 ? reply86_ : type == 0x87 ? reply87_ : std::nullopt;
}

// Needs a completed connect, as connected_ and fff3_ are used unchecked, and a replyType of 0x86
// or 0x87: with any other the wait can only time out. The old reply is cleared before the write,
// so it cannot pass for the new one.
platform::ByteData BridgeSession::request(const platform::ByteData& frame, std::uint8_t replyType,
                                          Duration timeout) {
  (replyType == 0x86 ? reply86_ : reply87_).reset();
  connected_->writeValue(frame, fff3_, platform::CBCharacteristicWriteType::withResponse);
  if (!waitFor([&] { return reply(replyType).has_value(); }, timeout)) {
    char type[8];
    std::snprintf(type, sizeof type, "0x%02X", replyType);
    throw ToolFailure(ExitStatus::noReply, std::string("reply ") + type + " not received");
  }
  return *reply(replyType);
}

void BridgeSession::disconnect() {
  // Covers an attempt still under way as well as a finished link; with neither, the call does
  // nothing and can be repeated.
  const auto peripheral = connected_ ? connected_ : connecting_;
  if (!peripheral) {
    return;
  }
  manager().disconnect(peripheral);
  // Runs the loop directly, since after an interrupt or a lost link waitFor would stop at once and
  // throw, here even out of the destructor.
  platform::RunLoop::main().runUntil([this] { return !connected_ && !connecting_; },
                                     disconnectDeadline);
  // Forgotten even if no report came in time; a late one then matches neither field.
  connected_ = connecting_ = nullptr;
}

std::vector<std::string> BridgeSession::logLines(std::size_t first) const {
  auto lines = manager().readLog();
  // Skips the first `first` lines. The count is capped at the log's length: 2 of 5 lines leaves
  // three, and 9 of 5 leaves none instead of running past the end.
  lines.erase(lines.begin(),
              lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())));
  return lines;
}

void BridgeSession::BLEManagerDidUpdateState(const platform::NSError& error) {
  // "Already scanning" is harmless here: the manager scans by itself on power-on.
  if (error.code != 1 || error.message() != "已经在扫描请先取消") {
    adapterError_ = error;
  }
}

// Keeps one entry per peripheral and merges its reports: a new value replaces the old one under
// the same key, while keys absent from this report keep what an earlier one brought. The signal
// strength is the latest.
void BridgeSession::BLEManagerDidDiscoverPeripheral(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const platform::AdvertisementData& advertisementData, int rssi) {
  auto it = std::ranges::find(advertisers_, peripheral, &Advertiser::peripheral);
  if (it == advertisers_.end()) {
    // Starts at zero reports, as the increment below counts this one.
    advertisers_.push_back({peripheral, {}, 0, 0});
    it = std::prev(advertisers_.end());
  }
  for (const auto& [key, value] : advertisementData) {
    it->advertisementData[key] = value;
  }
  it->rssi = rssi;
  ++it->reports;
}

// No error means connected; an error means that the link ended or the attempt failed, depending on
// which field holds the peripheral.
void BridgeSession::BLEManagerDidPeripheralConnectUpateState(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const std::optional<platform::NSError>& error) {
  if (!error) {
    if (peripheral == connecting_) {
      connected_ = peripheral;
      connecting_ = nullptr;
    }
    return;
  }
  if (peripheral == connected_) {
    connected_ = nullptr;
    // Only this domain counts as a lost link and makes the waits throw; with any other the
    // peripheral is just dropped.
    linkLost_ = error->domain == "已断开连接";
  } else if (peripheral == connecting_) {
    connecting_ = nullptr;
    connectionError_ = error;
  }
}

void BridgeSession::BLEManagerService(
    const std::shared_ptr<platform::CBService>& service,
    const std::vector<std::shared_ptr<platform::CBCharacteristic>>& characteristics,
    const std::optional<platform::NSError>& /*error*/) {
  if (service->peripheral() != connected_) {
    return;
  }
  // Fills in whichever characteristics this service brings, so the three may arrive over several
  // calls; connect waits until it has them all.
  for (const auto& characteristic : characteristics) {
    const std::string uuid = characteristic->UUID().UUIDString();
    if (uuid == "FFF1") {
      fff1_ = characteristic;
    } else if (uuid == "FFF2") {
      fff2_ = characteristic;
    } else if (uuid == "FFF3") {
      fff3_ = characteristic;
    }
  }
}

void BridgeSession::BLEManagerUpdateValueForCharacteristic(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const std::shared_ptr<platform::CBCharacteristic>& characteristic,
    const std::optional<platform::NSError>& /*error*/) {
  const auto value = characteristic->value();
  // Ruling out an empty value here is what allows front() below.
  if (peripheral != connected_ || !value || value->empty()) {
    return;
  }
  const std::string uuid = characteristic->UUID().UUIDString();
  if (uuid == "FFF1") {
    // received_ gathers all the data since connect, while the handler gets just the new bytes.
    received_.insert(received_.end(), value->begin(), value->end());
    if (onReceived) {
      onReceived(*value);
    }
  } else if (uuid == "FFF3") {
    // The first byte tells the frame type. 0x86 and 0x87 are stored for request and connect to
    // pick up, a newer one replacing the older; 0x88 is not stored but goes straight to the status
    // handler, if one is set.
    switch (value->front()) {
      case 0x86:
        reply86_ = value;
        break;
      case 0x87:
        reply87_ = value;
        break;
      case 0x88:
        if (onStatus) {
          onStatus(ParseUtils::paramsUptModem(*value));
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace kly::tool
