/*
 * Drives the KLYBLE manager as its observer and turns its callbacks into blocking steps such as
 * finding a device and connecting to it. The manager's reports arrive in the BLEManager methods,
 * which record them in members such as connected_, linkLost_ and the FFF1 to FFF3 handles.
 * waitFor() runs the main loop until a condition over those members holds, and throws what
 * failIfBroken() finds. Control replies on FFF3 go on to SerialControl, received data to
 * onReceived. Manager events take a second path, a locked queue that takeManagerEvents() empties
 * on the main loop.
 */
#include "tools/kly/link/BridgeSession.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <mutex>
#include <variant>

#include "KLYBLELibrary/ParseUtils.h"
#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/CBManagerState.h"
#include "platform/bluetooth/CBService.h"
#include "platform/foundation/RunLoop.h"
#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/cli/Glossary.h"
#include "tools/kly/cli/Interrupt.h"
#include "tools/kly/cli/ToolOptions.h"
#include "tools/kly/link/StreamEvents.h"

namespace kly::tool {

namespace {

// Also matched against an error's domain to recognise a lost link, so it must stay equal to the
// manager's text.
constexpr const char* kDisconnected = "已断开连接";
constexpr const char* kTimedOut = "连接超时";
constexpr const char* kAlreadyScanning = "已经在扫描请先取消";

std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string nameOf(const platform::CBPeripheral& peripheral) {
  return peripheral.name().value_or(peripheral.identifier());
}

std::string secondsText(platform::Duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
  return text;
}

ToolFailure linkLostFailure() {
  return {ExitStatus::linkLost, "link lost", kDisconnected};
}

}  // namespace

// The manager's events as they come, from its worker too, until the main loop takes them.
struct BridgeSession::ManagerEvents {
  std::mutex mutex;
  std::deque<KLYBLEEvent> waiting;
  BridgeSession* session = nullptr;  // main loop only; none once the session is gone
};

std::shared_ptr<BridgeSession> BridgeSession::open(Interrupt& interrupt,
                                                   const ToolOptions& options) {
  auto session = std::make_shared<BridgeSession>(interrupt, LinkTiming::of(options));
  auto& manager = session->manager();
  manager.setIsDebug(options.debug);
  manager.logBuffer().setMaxLines(options.logLines);
  manager.setDelegate(session);
  // The callback holds the shared queue, not the session, so it does not prolong the session's
  // life; a task run after the destructor finds a null session.
  manager.setEventCallBack([events = session->managerEvents_](const KLYBLEEvent& event) {
    {
      const std::lock_guard lock(events->mutex);
      events->waiting.push_back(event);
    }
    platform::RunLoop::main().post([events] {
      if (events->session != nullptr) {
        events->session->takeManagerEvents();
      }
    });
  });
  return session;
}

BridgeSession::BridgeSession(Interrupt& interrupt, LinkTiming timing)
    : interrupt_(interrupt),
      timing_(timing),
      serial_(std::make_unique<SerialControl>(*this)),
      managerEvents_(std::make_shared<ManagerEvents>()) {
  managerEvents_->session = this;
}

BridgeSession::~BridgeSession() {
  // The link is closed while the callback is still installed; session is cleared last, which turns
  // tasks already posted into no-ops.
  disconnect();
  manager().setEventCallBack({});
  managerEvents_->session = nullptr;
}

void BridgeSession::takeManagerEvents() {
  std::deque<KLYBLEEvent> events;
  {
    const std::lock_guard lock(managerEvents_->mutex);
    // Swapped out under the lock and handled after it, so a handler that causes a new event cannot
    // deadlock on the mutex, and the worker is not held up.
    events.swap(managerEvents_->waiting);
  }
  static const auto control = platform::CBUUID::UUIDWithString("FFF3");
  for (const auto& event : events) {
    const auto* confirmed = std::get_if<KLYBLEWriteConfirmed>(&event);
    // A confirmed write to FFF3 sets the flag whatever the command was; connect() clears it first,
    // and setupDone() reads it.
    if (confirmed != nullptr && confirmed->characteristic == control) {
      modemCommandConfirmed_ = true;
    }
    if (onManagerEvent) {
      onManagerEvent(event);
    }
  }
}

KLYBLEManager& BridgeSession::manager() const {
  return *KLYBLEManager::getInstance();
}

// failIfBroken() runs before the result is read, so a lost link throws even if done() has come
// true. done() is called again after the loop and must bear repeated calls.
bool BridgeSession::waitFor(const std::function<bool()>& done, Duration timeout) {
  platform::RunLoop::main().runUntil(
      [&] { return done() || interrupt_.requested() || linkLost_ || adapterError_; }, timeout);
  failIfBroken();
  return done();
}

// A signal outranks a lost link, which outranks an adapter error. linkLost_ holds until the next
// connect(); adapterError_ is not cleared, so later waits throw too.
void BridgeSession::failIfBroken() const {
  if (interrupt_.requested()) {
    throw interrupt_.failure();
  }
  if (linkLost_) {
    throw linkLostFailure();
  }
  if (adapterError_) {
    const std::string text = adapterError_->message();
    const std::string english = englishFor(text);
    throw ToolFailure(ExitStatus::bluetoothUnavailable,
                      english.empty() ? "Bluetooth is not available" : english, text);
  }
}

void BridgeSession::waitPoweredOn(Duration timeout) {
  const auto poweredOn = [this] {
    const auto central = manager().centralManager();
    return central && central->state() == platform::CBManagerState::poweredOn;
  };
  if (!waitFor(poweredOn, timeout)) {
    throw ToolFailure(
        ExitStatus::bluetoothUnavailable,
        "Bluetooth is not available: the adapter did not power on within " + secondsText(timeout));
  }
}

void BridgeSession::requireScanning() const {
  const auto central = manager().centralManager();
  if (central && central->isScanning()) {
    return;
  }
  // The stack's reason, when it gave one, is what the user can act on.
  const std::optional<platform::NSError> error = central ? central->scanError() : std::nullopt;
  throw ToolFailure(
      ExitStatus::bluetoothUnavailable,
      error ? "the scan is not running: the Bluetooth stack could not discover: " + error->message()
            : "the scan is not running: the Bluetooth stack did not start it, or "
              "ended it");
}

std::shared_ptr<platform::CBPeripheral> BridgeSession::find(const std::string& target) {
  // Upper-casing lets an identifier typed in lower case match one kept in upper case; a name must
  // match exactly as typed.
  const std::string wanted = upper(target);
  std::shared_ptr<platform::CBPeripheral> found;
  const auto match = [&] {
    for (const auto& advertiser : advertisers_) {
      const auto& p = advertiser.peripheral;
      if (p->identifier() == wanted || p->name() == target) {
        found = p;
        return true;
      }
    }
    return false;
  };
  const auto central = manager().centralManager();
  const Duration deadline = timing_.find();
  // match() is tested first, so a device already seen is found even when the scan has ended.
  // Otherwise a stopped scan ends the wait early, before the 10.0 s of a real link, and
  // requireScanning() throws.
  waitFor([&] { return match() || !central->isScanning(); }, deadline);
  if (!found) {
    requireScanning();
    throw ToolFailure(ExitStatus::noSuchDevice, "no such device: " + target + " (not seen within " +
                                                    secondsText(deadline) + " of scanning)");
  }
  return found;
}

void BridgeSession::connect(const std::shared_ptr<platform::CBPeripheral>& peripheral) {
  connecting_ = peripheral;
  connectionError_.reset();
  linkLost_ = false;  // a link lost before may be made again
  receivedBytes_ = 0;
  // Must be empty before the new link: only the first 0x87 reply is kept, and setupDone() takes
  // its presence as proof that the modem-line command was answered.
  modemLineReply_.reset();
  servicesFound_.reset();
  servicesSetUp_ = 0;
  // A confirmation of an earlier link's command is not this one's.
  takeManagerEvents();
  modemCommandConfirmed_ = false;
  // Handles of an earlier link would make the bridge look complete before this peripheral has
  // reported a service.
  fff1_ = fff2_ = fff3_ = nullptr;
  // A send buffer the chip reported full on a lost link says nothing of the next: the chip
  // starts it empty, and reports it empty again only after reporting it full.
  manager().setSendCallBack(false);
  manager().connect(peripheral);
  waitFor([this] { return connected_ != nullptr || connectionError_.has_value(); },
          timing_.connect());
  // Reached by an expired deadline (2.0 + 4.0 + 0.5 = 6.5 s on a real link) or, sooner, by a
  // reported failure. If waitFor() throws instead, connecting_ stays set and disconnect() can
  // still end the attempt.
  if (connected_ == nullptr) {
    connecting_ = nullptr;
    throw ToolFailure(ExitStatus::connectionTimeout, "connection timed out: " + nameOf(*peripheral),
                      kTimedOut);
  }
  const Duration deadline = timing_.setup();
  if (!waitFor([this] { return setupDone(); }, deadline) || !(fff1_ && fff2_ && fff3_)) {
    failSetup(nameOf(*peripheral), deadline);
  }
  // The chip answers the modem-line command in a connection event or two, unless the answer
  // came before its notifications were on; it is taken here, so that it is not mistaken for
  // the answer to a later command.
  waitFor([this] { return modemLineReply_.has_value(); }, timing_.replyGrace());
}

// Comes true when the bridge is ready or when the reports are complete without it. With 3 services
// found and 3 set up but no FFF1, connect() fails at once as notABridge and does not sit out the
// deadline.
bool BridgeSession::setupDone() {
  const bool bridge = fff1_ && fff2_ && fff3_ && manager().writeWithoutMaxLen() > 0;
  if (bridge) {
    // The manager's write confirmations reach no observer; its events have them.
    return modemLineReply_.has_value() || modemCommandConfirmed_;
  }
  // Every service has told its characteristics, and the bridge's are not among them.
  return servicesFound_ && servicesSetUp_ >= *servicesFound_;
}

void BridgeSession::failSetup(const std::string& name, Duration deadline) const {
  const std::string within = " within " + secondsText(deadline);
  if (!servicesFound_) {
    throw ToolFailure(ExitStatus::noReply, name + " did not report its services" + within);
  }
  if (servicesSetUp_ < *servicesFound_) {
    throw ToolFailure(ExitStatus::noReply,
                      name + " did not report the characteristics of every service" + within);
  }
  // With FFF2 alone found, missing becomes "FFF1, FFF3". A device with no services gets here too,
  // since 0 of 0 are set up.
  if (!(fff1_ && fff2_ && fff3_)) {
    std::string missing;
    for (const auto& [characteristic, uuid] :
         {std::pair{fff1_, "FFF1"}, std::pair{fff2_, "FFF2"}, std::pair{fff3_, "FFF3"}}) {
      if (!characteristic) {
        missing += missing.empty() ? uuid : std::string(", ") + uuid;
      }
    }
    throw ToolFailure(ExitStatus::notABridge,
                      name + " has no bridge service (FFF1, FFF2, FFF3): no " + missing);
  }
  throw ToolFailure(ExitStatus::noReply,
                    name + " did not confirm the manager's modem-line command" + within);
}

void BridgeSession::disconnect() {
  const auto peripheral = connected_ ? connected_ : connecting_;
  if (!peripheral) {
    return;
  }
  manager().disconnect(peripheral);
  // Runs the loop directly, not through waitFor(), which would throw on a signal or a lost link;
  // the destructor relies on that.
  platform::RunLoop::main().runUntil([this] { return !connected_ && !connecting_; },
                                     timing_.disconnect());
  // Cleared even when no report came in time, so the session does not go on believing in the link.
  connected_ = connecting_ = nullptr;
}

void BridgeSession::BLEManagerDidUpdateState(const platform::NSError& error) {
  ++reports_;
  // "Already scanning" is harmless here: the manager scans by itself on power-on.
  if (error.code != 1 || error.message() != kAlreadyScanning) {
    adapterError_ = error;
  }
}

void BridgeSession::BLEManagerDidDiscoverPeripheral(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const platform::AdvertisementData& advertisementData, int rssi) {
  ++reports_;
  auto it = std::ranges::find(advertisers_, peripheral, &Advertiser::peripheral);
  if (it == advertisers_.end()) {
    advertisers_.push_back({peripheral, {}, 0, 0});
    it = std::prev(advertisers_.end());
  }
  // Merged key by key, so a key missing from a later report keeps its earlier value: a name sent
  // once stays when the next report has only service data. The rssi is simply replaced.
  for (const auto& [key, value] : advertisementData) {
    it->advertisementData[key] = value;
  }
  it->rssi = rssi;
  ++it->reports;
}

void BridgeSession::BLEManagerDidPeripheralConnectUpateState(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const std::optional<platform::NSError>& error) {
  ++reports_;
  if (!error) {
    if (peripheral == connecting_) {
      connected_ = peripheral;
      connecting_ = nullptr;
    }
    return;
  }
  if (peripheral == connected_) {
    // Cleared before the callbacks below, so a serial request made from one of them finds no link
    // and fails without being written.
    connected_ = nullptr;
    linkLost_ = error->domain == kDisconnected;
    if (linkLost_) {
      serial_->linkEnded(linkLostFailure());
      if (events_ != nullptr) {
        events_->linkLost();
      }
    }
  } else if (peripheral == connecting_) {
    connecting_ = nullptr;
    connectionError_ = error;
  }
}

void BridgeSession::BLEManagerPeriphearl(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const std::vector<std::shared_ptr<platform::CBService>>& services,
    const std::optional<platform::NSError>& /*error*/) {
  ++reports_;
  if (peripheral == connected_) {
    // Zero is a valid count and differs from an unset one, which means no report yet.
    servicesFound_ = services.size();
  }
}

void BridgeSession::BLEManagerService(
    const std::shared_ptr<platform::CBService>& service,
    const std::vector<std::shared_ptr<platform::CBCharacteristic>>& characteristics,
    const std::optional<platform::NSError>& /*error*/) {
  ++reports_;
  if (service->peripheral() != connected_) {
    return;
  }
  // A service reported with an error counts as well; otherwise the set-up would wait for it until
  // the deadline.
  ++servicesSetUp_;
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
  ++reports_;
  const auto value = characteristic->value();
  // Drops late values of another link, and empty ones, because value->front() below needs a byte.
  if (peripheral != connected_ || !value || value->empty()) {
    return;
  }
  const std::string uuid = characteristic->UUID().UUIDString();
  if (uuid == "FFF1") {
    receivedBytes_ += value->size();
    if (onReceived) {
      onReceived(*value);
    }
    return;
  }
  if (uuid != "FFF3") {
    return;
  }
  switch (value->front()) {
    case 0x87:
      // Only the first is kept, as the answer to the manager's own command; like later ones, it
      // still goes on to SerialControl.
      if (!modemLineReply_) {
        modemLineReply_ = value;
      }
      [[fallthrough]];
    case 0x86:
      serial_->replyReceived(*value);
      break;
    case 0x88:
      if (events_ != nullptr) {
        events_->modemStatus(ParseUtils::paramsUptModem(*value));
      }
      break;
    default:
      break;
  }
}

}  // namespace kly::tool
