#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KLYBLELibrary/KLYBLEManager.h"
#include "KLYBLELibrary/ModemNotifyItem.h"
#include "platform/bluetooth/CBAdvertisementDataKeys.h"
#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/Clock.h"

namespace kly::tool {

class Interrupt;

// One advertiser seen while scanning, with its latest report.
struct Advertiser {
  std::shared_ptr<platform::CBPeripheral> peripheral;
  platform::AdvertisementData advertisementData;
  int rssi = 0;
  int reports = 0;
};

// The tool's side of the manager, as an app drives it: the manager's observer, and waits on the
// main run loop that each end by a deadline. A wait ends early with a ToolFailure when the link
// is lost or Ctrl-C is pressed.
class BridgeSession : public BLEAssistDelegate, public std::enable_shared_from_this<BridgeSession> {
 public:
  using Duration = platform::Duration;

  // Makes the manager (once per process) and becomes its observer.
  static std::shared_ptr<BridgeSession> open(Interrupt& interrupt, bool debug);
  explicit BridgeSession(Interrupt& interrupt);
  // Closes the link if one is up.
  ~BridgeSession() override;

  KLYBLEManager& manager() const;

  // Runs the main loop until done() holds or the timeout passes; returns done().
  bool waitFor(const std::function<bool()>& done, Duration timeout);

  // Waits for the adapter to power on (the manager then scans for every advertiser).
  void waitPoweredOn(Duration timeout);
  // Advertisers in the order first seen.
  const std::vector<Advertiser>& advertisers() const { return advertisers_; }
  // The advertiser whose name or identifier is `target`; fails with noSuchDevice.
  std::shared_ptr<platform::CBPeripheral> find(const std::string& target, Duration timeout);

  // Connects and waits until the bridge's FFF1, FFF2 and FFF3 are set up.
  void connect(const std::shared_ptr<platform::CBPeripheral>& peripheral);
  bool connected() const { return connected_ != nullptr; }
  const std::shared_ptr<platform::CBPeripheral>& peripheral() const { return connected_; }
  const std::shared_ptr<platform::CBCharacteristic>& receiveChannel() const { return fff1_; }
  const std::shared_ptr<platform::CBCharacteristic>& transmitChannel() const { return fff2_; }
  const std::shared_ptr<platform::CBCharacteristic>& controlChannel() const { return fff3_; }

  // The last control reply of that type (0x86, 0x87) received since connecting.
  std::optional<platform::ByteData> reply(std::uint8_t type) const;
  // Sends a control frame on FFF3 and waits for the reply of `replyType`; fails with noReply.
  platform::ByteData request(const platform::ByteData& frame, std::uint8_t replyType,
                             Duration timeout);

  // Bytes that came back on FFF1 since connecting.
  const platform::ByteData& received() const { return received_; }
  // Called for each value on FFF1, and for each 0x88 status packet on FFF3.
  std::function<void(const platform::ByteData&)> onReceived;
  std::function<void(const ModemNotifyItem&)> onStatus;

  // Ends the link and waits (briefly) for its report. Quiet: never fails.
  void disconnect();

  // The manager's log lines from `first` on.
  std::vector<std::string> logLines(std::size_t first = 0) const;

  // BLEAssistDelegate
  void BLEManagerDidUpdateState(const platform::NSError& error) override;
  void BLEManagerDidDiscoverPeripheral(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                       const platform::AdvertisementData& advertisementData,
                                       int rssi) override;
  void BLEManagerDidPeripheralConnectUpateState(
      const std::shared_ptr<platform::CBPeripheral>& peripheral,
      const std::optional<platform::NSError>& error) override;
  void BLEManagerService(
      const std::shared_ptr<platform::CBService>& service,
      const std::vector<std::shared_ptr<platform::CBCharacteristic>>& characteristics,
      const std::optional<platform::NSError>& error) override;
  void BLEManagerUpdateValueForCharacteristic(
      const std::shared_ptr<platform::CBPeripheral>& peripheral,
      const std::shared_ptr<platform::CBCharacteristic>& characteristic,
      const std::optional<platform::NSError>& error) override;

 private:
  void failIfBroken() const;

  Interrupt& interrupt_;
  std::optional<platform::NSError> adapterError_;
  std::vector<Advertiser> advertisers_;
  std::shared_ptr<platform::CBPeripheral> connecting_;
  std::shared_ptr<platform::CBPeripheral> connected_;
  std::optional<platform::NSError> connectionError_;
  bool linkLost_ = false;
  std::shared_ptr<platform::CBCharacteristic> fff1_, fff2_, fff3_;
  std::optional<platform::ByteData> reply86_, reply87_;
  platform::ByteData received_;
};

}  // namespace kly::tool
