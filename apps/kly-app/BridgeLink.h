#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KLYBLELibrary/BLEAssistDelegate.h"
#include "KLYBLELibrary/KLYBLEManager.h"
#include "apps/kly-app/Advertiser.h"
#include "apps/kly-app/BridgeLinkObserver.h"

namespace klyapp {

// The app's side of KLYBLEManager: it is the manager's observer, keeps the advertisers found
// since the last scan, connects to one of them, finds the bridge's channels and tells the
// screens what happened. Main thread only.
class BridgeLink final : public kly::BLEAssistDelegate,
                         public std::enable_shared_from_this<BridgeLink> {
 public:
  // Lines of the manager's log kept, so that a long session stays small.
  static constexpr std::size_t kLogLines = 1000;
  static constexpr const char* kReceiveChannel = "FFF1";
  static constexpr const char* kTransmitChannel = "FFF2";
  static constexpr const char* kControlChannel = "FFF3";
  // What the names of the bridge chips contain.
  static constexpr const char* kChipFamily = "BX726";

  enum class State { idle, connecting, settingUp, connected };

  // Becomes the manager's observer.
  static std::shared_ptr<BridgeLink> create();

  void addObserver(const std::shared_ptr<BridgeLinkObserver>& observer);

  kly::KLYBLEManager& manager() const { return *manager_; }
  State state() const { return state_; }

  // Advertisers, the preferred one (the device last used) first, then in the order found.
  const std::vector<Advertiser>& advertisers() const { return advertisers_; }
  // Why nothing can be found (Bluetooth off ...), as the manager says it; empty while scanning.
  const std::string& unavailableReason() const { return unavailableReason_; }
  void setPreferredIdentifier(std::string identifier);
  // Forgets the advertisers and scans again for every one.
  void rescan();

  void connect(const std::shared_ptr<platform::CBPeripheral>& peripheral);
  void disconnect();
  const std::shared_ptr<platform::CBPeripheral>& peripheral() const { return peripheral_; }
  const std::shared_ptr<platform::CBCharacteristic>& transmitChannel() const { return transmit_; }
  const std::shared_ptr<platform::CBCharacteristic>& controlChannel() const { return control_; }

  void BLEManagerDidUpdateState(const platform::NSError& error) override;
  void BLEManagerDidDiscoverPeripheral(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                       const platform::AdvertisementData& advertisementData,
                                       int RSSI) override;
  void BLEManagerDidPeripheralConnectUpateState(
      const std::shared_ptr<platform::CBPeripheral>& peripheral,
      const std::optional<platform::NSError>& error) override;
  void BLEManagerPeriphearl(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                            const std::vector<std::shared_ptr<platform::CBService>>& services,
                            const std::optional<platform::NSError>& error) override;
  void BLEManagerService(
      const std::shared_ptr<platform::CBService>& service,
      const std::vector<std::shared_ptr<platform::CBCharacteristic>>& characteristics,
      const std::optional<platform::NSError>& error) override;
  void BLEManagerUpdateValueForCharacteristic(
      const std::shared_ptr<platform::CBPeripheral>& peripheral,
      const std::shared_ptr<platform::CBCharacteristic>& characteristic,
      const std::optional<platform::NSError>& error) override;

  // For the write callbacks, which come from the manager's worker: tells the observers on the
  // main thread.
  void noteActivityFromAnyThread();

 private:
  BridgeLink() = default;
  template <class Event>
  void tell(const Event& event);
  void sortAdvertisers();
  void finishSetup();
  void endLink(const std::string& message);

  // The manager's events, from whichever thread made them, taken on the main thread.
  struct Events {
    std::mutex mutex;
    std::deque<kly::KLYBLEEvent> waiting;
  };
  void takeEvents();

  std::shared_ptr<kly::KLYBLEManager> manager_;
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  std::vector<std::weak_ptr<BridgeLinkObserver>> observers_;
  std::vector<Advertiser> advertisers_;
  std::string unavailableReason_;
  std::string preferred_;
  State state_ = State::idle;
  bool disconnectAsked_ = false;
  std::size_t servicesLeft_ = 0;
  std::shared_ptr<platform::CBPeripheral> peripheral_;
  std::shared_ptr<platform::CBCharacteristic> receive_;
  std::shared_ptr<platform::CBCharacteristic> transmit_;
  std::shared_ptr<platform::CBCharacteristic> control_;
};

}  // namespace klyapp
