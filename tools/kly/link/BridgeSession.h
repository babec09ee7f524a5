#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KLYBLELibrary/KLYBLEEvent.h"
#include "KLYBLELibrary/KLYBLEManager.h"
#include "platform/bluetooth/CBAdvertisementDataKeys.h"
#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/Clock.h"
#include "tools/kly/link/LinkTiming.h"
#include "tools/kly/link/SerialControl.h"
#include "tools/kly/uart/SerialSettings.h"

namespace kly::tool {

class Interrupt;
class StreamEvents;
struct ToolOptions;

// One advertiser seen while scanning, with its latest report.
struct Advertiser {
  std::shared_ptr<platform::CBPeripheral> peripheral;
  platform::AdvertisementData advertisementData;
  int rssi = 0;
  int reports = 0;
};

// The tool's side of the manager, as an app drives it: the manager's observer, and waits on the
// main run loop that each end by a deadline. A wait ends early with a ToolFailure when the link
// is lost, the adapter fails or a signal arrives. Deadlines follow the link's settings.
class BridgeSession : public BLEAssistDelegate, public std::enable_shared_from_this<BridgeSession> {
 public:
  using Duration = platform::Duration;

  // Makes the manager (once per process), caps its log and becomes its observer.
  static std::shared_ptr<BridgeSession> open(Interrupt& interrupt, const ToolOptions& options);
  BridgeSession(Interrupt& interrupt, LinkTiming timing);
  // Closes the link if one is up.
  ~BridgeSession() override;
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  KLYBLEManager& manager() const;
  LinkTiming& timing() { return timing_; }
  SerialControl& serial() { return *serial_; }
  // Where settings confirmed, status packets and a lost link are told; none by default.
  StreamEvents* events() const { return events_; }
  void setEvents(StreamEvents* events) { events_ = events; }

  // Runs the main loop until done() holds or the timeout passes; returns done(). Throws when
  // the link is lost, the adapter fails or a signal arrived.
  bool waitFor(const std::function<bool()>& done, Duration timeout);
  // Counts every report of the manager, so a wait can end on any of them.
  std::uint64_t reports() const { return reports_; }

  // Waits for the adapter to power on (the manager then scans for every advertiser).
  void waitPoweredOn(Duration timeout);
  // Advertisers in the order first seen.
  const std::vector<Advertiser>& advertisers() const { return advertisers_; }
  // Fails when the scan the manager started has ended without being stopped: the stack refused
  // it or gave up, and no advertiser would come.
  void requireScanning() const;
  // The advertiser whose name or identifier is `target`; fails with noSuchDevice.
  std::shared_ptr<platform::CBPeripheral> find(const std::string& target);

  // Connects and waits until the bridge's FFF1, FFF2 and FFF3 are set up and the chip has
  // confirmed the manager's modem-line command. A failure says what did not arrive.
  void connect(const std::shared_ptr<platform::CBPeripheral>& peripheral);
  bool connected() const { return connected_ != nullptr; }
  const std::shared_ptr<platform::CBPeripheral>& peripheral() const { return connected_; }
  const std::shared_ptr<platform::CBCharacteristic>& receiveChannel() const { return fff1_; }
  const std::shared_ptr<platform::CBCharacteristic>& transmitChannel() const { return fff2_; }
  const std::shared_ptr<platform::CBCharacteristic>& controlChannel() const { return fff3_; }
  // The chip's reply to the modem-line command the manager sends by itself, if it came.
  const std::optional<platform::ByteData>& modemLineReply() const { return modemLineReply_; }

  // Bytes that came back on FFF1 since connecting.
  std::uint64_t receivedBytes() const { return receivedBytes_; }
  // Called for each value on FFF1.
  std::function<void(const platform::ByteData&)> onReceived;

  // Called on the main loop for each of the manager's events, in their order.
  std::function<void(const KLYBLEEvent&)> onManagerEvent;
  // Hands the events that came meanwhile to onManagerEvent now; the main loop does so as well,
  // soon after each event. Main loop only.
  void takeManagerEvents();

  // Ends the link and waits for its report. Quiet: never fails.
  void disconnect();

  // BLEAssistDelegate
  void BLEManagerDidUpdateState(const platform::NSError& error) override;
  void BLEManagerDidDiscoverPeripheral(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                                       const platform::AdvertisementData& advertisementData,
                                       int rssi) override;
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

 private:
  void failIfBroken() const;
  struct ManagerEvents;

  bool setupDone();
  // What did not arrive within the set-up deadline.
  [[noreturn]] void failSetup(const std::string& name, Duration deadline) const;

  Interrupt& interrupt_;
  LinkTiming timing_;
  std::unique_ptr<SerialControl> serial_;
  StreamEvents* events_ = nullptr;
  std::uint64_t reports_ = 0;
  std::optional<platform::NSError> adapterError_;
  std::vector<Advertiser> advertisers_;
  std::shared_ptr<platform::CBPeripheral> connecting_;
  std::shared_ptr<platform::CBPeripheral> connected_;
  std::optional<platform::NSError> connectionError_;
  bool linkLost_ = false;
  std::optional<std::size_t> servicesFound_;  // set once the services are reported
  std::size_t servicesSetUp_ = 0;             // services whose characteristics were reported
  std::shared_ptr<platform::CBCharacteristic> fff1_, fff2_, fff3_;
  std::optional<platform::ByteData> modemLineReply_;
  bool modemCommandConfirmed_ = false;
  std::shared_ptr<ManagerEvents> managerEvents_;
  std::uint64_t receivedBytes_ = 0;
};

}  // namespace kly::tool
