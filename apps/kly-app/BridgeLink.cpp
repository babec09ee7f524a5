#include "apps/kly-app/BridgeLink.h"

#include <algorithm>

#include "KLYBLELibrary/ParseUtils.h"
#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/bluetooth/CBService.h"
#include "platform/foundation/RunLoop.h"

namespace klyapp {

namespace {

// The manager's texts for a link that ends, when the platform gave no error of its own.
constexpr const char* kDisconnected = "已断开连接";

bool is(const std::shared_ptr<platform::CBCharacteristic>& characteristic, const char* uuid) {
  return characteristic && characteristic->UUID().UUIDString() == uuid;
}

}  // namespace

std::shared_ptr<BridgeLink> BridgeLink::create() {
  std::shared_ptr<BridgeLink> link(new BridgeLink());
  link->manager_ = kly::KLYBLEManager::getInstance();
  link->manager_->logBuffer().setMaxLines(kLogLines);
  link->manager_->setDelegate(link);
  link->manager_->setEventCallBack(
      [events = link->events_, weak = std::weak_ptr<BridgeLink>(link)](const kly::KLYBLEEvent& e) {
        bool first = false;
        {
          const std::lock_guard lock(events->mutex);
          first = events->waiting.empty();
          events->waiting.push_back(e);
        }
        if (first) {
          platform::RunLoop::main().post([weak] {
            if (const auto l = weak.lock()) {
              l->takeEvents();
            }
          });
        }
      });
  return link;
}

void BridgeLink::addObserver(const std::shared_ptr<BridgeLinkObserver>& observer) {
  observers_.push_back(observer);
}

template <class Event>
void BridgeLink::tell(const Event& event) {
  std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
  // A copy: an observer may add another while it is told.
  const auto observers = observers_;
  for (const auto& weak : observers) {
    if (const auto observer = weak.lock()) {
      event(*observer);
    }
  }
}

void BridgeLink::setPreferredIdentifier(std::string identifier) {
  preferred_ = std::move(identifier);
  sortAdvertisers();
}

void BridgeLink::sortAdvertisers() {
  // The device last used, then the bridge chips, then the others, each in the order found.
  const auto rank = [this](const Advertiser& a) {
    if (!preferred_.empty() && a.peripheral->identifier() == preferred_) {
      return 0;
    }
    return a.name.find(kChipFamily) != std::string::npos ? 1 : 2;
  };
  std::stable_sort(advertisers_.begin(), advertisers_.end(),
                   [&](const Advertiser& a, const Advertiser& b) { return rank(a) < rank(b); });
}

void BridgeLink::rescan() {
  advertisers_.clear();
  manager_->stopScan();
  manager_->startScan(std::nullopt, std::nullopt);
  tell([](BridgeLinkObserver& o) { o.linkAdvertisersChanged(); });
}

void BridgeLink::connect(const std::shared_ptr<platform::CBPeripheral>& peripheral) {
  if (!peripheral || state_ != State::idle) {
    return;
  }
  state_ = State::connecting;
  disconnectAsked_ = false;
  peripheral_ = peripheral;
  receive_.reset();
  transmit_.reset();
  control_.reset();
  manager_->connect(peripheral);
}

void BridgeLink::disconnect() {
  if (state_ == State::idle || !peripheral_) {
    return;
  }
  disconnectAsked_ = true;
  manager_->disconnect(peripheral_);
}

void BridgeLink::BLEManagerDidUpdateState(const platform::NSError& error) {
  // A refused scan leaves the running one going; anything else is the adapter's state.
  if (error.domain == "FFF3" && error.code == 1) {
    if (manager_->centralManager() && manager_->centralManager()->isScanning()) {
      return;
    }
  }
  unavailableReason_ = error.message();
  advertisers_.clear();
  tell([](BridgeLinkObserver& o) { o.linkAdvertisersChanged(); });
}

void BridgeLink::BLEManagerDidDiscoverPeripheral(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const platform::AdvertisementData& advertisementData, int RSSI) {
  unavailableReason_.clear();
  auto advertiser = Advertiser::from(peripheral, advertisementData, RSSI);
  const auto known = std::find_if(advertisers_.begin(), advertisers_.end(), [&](const auto& a) {
    return a.peripheral->identifier() == peripheral->identifier();
  });
  if (known != advertisers_.end()) {
    *known = std::move(advertiser);
  } else {
    advertisers_.push_back(std::move(advertiser));
    sortAdvertisers();
  }
  tell([](BridgeLinkObserver& o) { o.linkAdvertisersChanged(); });
}

void BridgeLink::BLEManagerDidPeripheralConnectUpateState(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const std::optional<platform::NSError>& error) {
  if (peripheral != peripheral_) {
    return;
  }
  if (!error) {
    if (state_ == State::connecting) {
      state_ = State::settingUp;
    }
    return;
  }
  endLink(error->message().empty() ? kDisconnected : error->message());
}

void BridgeLink::endLink(const std::string& message) {
  const State was = state_;
  const bool byUser = disconnectAsked_;
  state_ = State::idle;
  disconnectAsked_ = false;
  servicesLeft_ = 0;
  receive_.reset();
  transmit_.reset();
  control_.reset();
  if (was == State::connected) {
    tell([&](BridgeLinkObserver& o) { o.linkEnded(message, byUser); });
  } else if (was != State::idle) {
    tell([&](BridgeLinkObserver& o) { o.linkConnectFailed(message); });
  }
}

void BridgeLink::BLEManagerPeriphearl(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const std::vector<std::shared_ptr<platform::CBService>>& services,
    const std::optional<platform::NSError>& /*error*/) {
  if (peripheral != peripheral_ || state_ != State::settingUp) {
    return;
  }
  servicesLeft_ = services.size();
  if (servicesLeft_ == 0) {
    finishSetup();
  }
}

void BridgeLink::BLEManagerService(
    const std::shared_ptr<platform::CBService>& /*service*/,
    const std::vector<std::shared_ptr<platform::CBCharacteristic>>& characteristics,
    const std::optional<platform::NSError>& /*error*/) {
  if (state_ != State::settingUp) {
    return;
  }
  for (const auto& characteristic : characteristics) {
    if (is(characteristic, kReceiveChannel)) {
      receive_ = characteristic;
    } else if (is(characteristic, kTransmitChannel)) {
      transmit_ = characteristic;
    } else if (is(characteristic, kControlChannel)) {
      control_ = characteristic;
    }
  }
  if (servicesLeft_ > 0 && --servicesLeft_ == 0) {
    finishSetup();
  }
}

void BridgeLink::finishSetup() {
  if (!receive_ || !transmit_ || !control_) {
    // Not a bridge chip: nothing here could carry the terminal.
    const auto peripheral = peripheral_;
    state_ = State::idle;
    manager_->disconnect(peripheral);
    tell([](BridgeLinkObserver& o) {
      o.linkConnectFailed("not a bridge chip (no FFF1, FFF2 and FFF3)");
    });
    return;
  }
  state_ = State::connected;
  tell([](BridgeLinkObserver& o) { o.linkConnected(); });
}

void BridgeLink::BLEManagerUpdateValueForCharacteristic(
    const std::shared_ptr<platform::CBPeripheral>& peripheral,
    const std::shared_ptr<platform::CBCharacteristic>& characteristic,
    const std::optional<platform::NSError>& error) {
  if (peripheral != peripheral_ || error || !characteristic) {
    return;
  }
  const auto value = characteristic->value();
  if (!value || value->empty()) {
    return;
  }
  if (is(characteristic, kReceiveChannel)) {
    tell([&](BridgeLinkObserver& o) { o.linkReceived(*value); });
  } else if (is(characteristic, kControlChannel)) {
    const std::uint8_t type = value->front();
    if (type == 0x86 || type == 0x87) {
      tell([&](BridgeLinkObserver& o) { o.linkControlReply(*value); });
    } else if (type == 0x88) {
      const auto status = kly::ParseUtils::paramsUptModem(*value);
      tell([&](BridgeLinkObserver& o) { o.linkModemStatus(status); });
    }
  }
  tell([](BridgeLinkObserver& o) { o.linkActivity(); });
}

void BridgeLink::takeEvents() {
  std::deque<kly::KLYBLEEvent> events;
  {
    const std::lock_guard lock(events_->mutex);
    events.swap(events_->waiting);
  }
  for (const auto& event : events) {
    tell([&](BridgeLinkObserver& o) { o.linkManagerEvent(event); });
  }
  tell([](BridgeLinkObserver& o) { o.linkActivity(); });
}

void BridgeLink::noteActivityFromAnyThread() {
  platform::RunLoop::main().post([weak = weak_from_this()] {
    if (const auto link = weak.lock()) {
      link->tell([](BridgeLinkObserver& o) { o.linkActivity(); });
    }
  });
}

}  // namespace klyapp
