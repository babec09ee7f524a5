#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KLYBLELibrary/BLEAssistDelegate.h"
#include "KLYBLELibrary/Export.h"
#include "KLYBLELibrary/KLYBLEEvent.h"
#include "KLYBLELibrary/LogBuffer.h"
#include "KLYBLELibrary/PauseTimeline.h"
#include "KLYBLELibrary/SerialModemItem.h"
#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/CBCentralManagerDelegate.h"
#include "platform/bluetooth/CBCharacteristic.h"
#include "platform/bluetooth/CBOptions.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/bluetooth/CBPeripheralDelegate.h"
#include "platform/bluetooth/CBPeripheralManager.h"
#include "platform/bluetooth/CBPeripheralManagerDelegate.h"
#include "platform/bluetooth/CBService.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/foundation/ByteData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/OperationQueue.h"

namespace kly {

// The one BLE manager of the process: adapter state, scanning, one connection at a time, the
// bridge's GATT setup, the data path to the bridge chip and a timestamped log.
//
// Everything runs on the main thread (the thread of platform::RunLoop::main()), except the
// acknowledged write path, whose chunks go out from a background worker that also calls the
// write callbacks. The Bluetooth stack is platform::defaultBackend(), read when the manager
// is created: choose it with platform::setDefaultBackend before the first getInstance().
class KLYBLELIBRARY_EXPORT KLYBLEManager final : public std::enable_shared_from_this<KLYBLEManager>,
                                                 public platform::CBCentralManagerDelegate,
                                                 public platform::CBPeripheralDelegate,
                                                 public platform::CBPeripheralManagerDelegate {
 public:
  using PeripheralPtr = std::shared_ptr<platform::CBPeripheral>;
  using CharacteristicPtr = std::shared_ptr<platform::CBCharacteristic>;
  using ServiceList = std::optional<std::vector<platform::CBUUID>>;
  using Options = std::optional<platform::CBOptions>;
  // Takes the number of bytes of the chunk just finished that went out.
  using WriteCallBack = std::function<void(std::int64_t)>;
  using RSSICallBack = std::function<void(int)>;
  using SerialModemCallBack = std::function<void(const SerialModemItem&)>;

  // Made on the first call, exactly once even under concurrent first calls; never destroyed.
  static std::shared_ptr<KLYBLEManager> getInstance();

  KLYBLEManager(const KLYBLEManager&) = delete;
  KLYBLEManager& operator=(const KLYBLEManager&) = delete;

  // Runs setupBLE again; creates nothing that exists.
  std::shared_ptr<KLYBLEManager> init();
  // Creates the central manager and the log if they do not exist yet.
  void setupBLE();

  // Scanning. Services none: every advertiser. A scan requested while one runs is refused
  // with an error to the observer; starting a scan drops the current connection.
  void startScan(const ServiceList& services, const Options& options);
  void startScanBX726X();
  void scanBLE(const ServiceList& services, const Options& options);
  void stopScan();
  std::vector<PeripheralPtr> retrievePeripheralsWithIdentifiers(
      const std::vector<std::string>& identifiers);

  // Connecting clears the log, drops the current link and arms a 2.0 s connection timer.
  void connect(const PeripheralPtr& peripheral);
  void disconnect(const PeripheralPtr& peripheral);

  // The log: "HH:mm:ss:message" lines in local time, oldest first. Safe from any thread.
  void addLog(std::string_view text);
  std::vector<std::string> readLog() const;
  void clearLog();
  // The log itself: an optional cap for long sessions, and the lines added since a point.
  LogBuffer& logBuffer() { return logArray_; }
  const LogBuffer& logBuffer() const { return logArray_; }

  // Sends bytes. Peripherals of the bridge chip family with the bridge service take the
  // acknowledged path; others get one plain write. Returns whether the bytes were taken.
  bool writeData(const platform::ByteData& data, const PeripheralPtr& peripheral,
                 const CharacteristicPtr& characteristic, const WriteCallBack& writeCallBack = {});
  // The acknowledged path: link-sized chunks from the write worker, each reported to the
  // callback on that worker. Returns false when nothing was queued.
  bool bx726xWrite(const platform::ByteData& data, const PeripheralPtr& peripheral,
                   const CharacteristicPtr& characteristic,
                   const WriteCallBack& writeCallBack = {});
  void readData(const PeripheralPtr& peripheral, const CharacteristicPtr& characteristic);
  // The callback is kept for later reads when none is given.
  void readRSSI(const PeripheralPtr& peripheral, RSSICallBack rssiCallBack = {});
  // Applies the chip's buffer status packets received on the status channel.
  void bx726xRead(const std::optional<platform::ByteData>& value,
                  const CharacteristicPtr& characteristic);

  // The data path's events as values (KLYBLEEvent.h), beside the observer and the log: each is
  // delivered on the thread its type names. Settable from any thread; an empty one stops them.
  void setEventCallBack(KLYBLEEventCallBack eventCallBack);

  // Used by the manager itself.
  void BLEDidUpdateState(std::int64_t state);
  void BLEManagerState(const platform::NSError& error);
  void checkConnectinState();
  void startScanServiceForPeripheral(const PeripheralPtr& peripheral);
  void setSerialModem(const PeripheralPtr& peripheral, const CharacteristicPtr& characteristic);
  void peripheralNotifySetNotifyForChar(const PeripheralPtr& peripheral,
                                        const CharacteristicPtr& characteristic);
  void peripheralNotifyCancleNotifyForChar(const PeripheralPtr& peripheral,
                                           const CharacteristicPtr& characteristic);

  // Platform reports.
  void centralManagerDidUpdateState(platform::CBCentralManager& central) override;
  void peripheralManagerDidUpdateState(platform::CBPeripheralManager& manager) override;
  void centralManagerDidDiscoverPeripheralAdvertisementDataRSSI(
      platform::CBCentralManager& central, const PeripheralPtr& peripheral,
      const platform::AdvertisementData& advertisementData, int rssi) override;
  void centralManagerDidConnectPeripheral(platform::CBCentralManager& central,
                                          const PeripheralPtr& peripheral) override;
  void centralManagerDidDisconnectPeripheralError(
      platform::CBCentralManager& central, const PeripheralPtr& peripheral,
      const std::optional<platform::NSError>& error) override;
  void peripheralDidDiscoverServices(const PeripheralPtr& peripheral,
                                     const std::optional<platform::NSError>& error) override;
  void peripheralDidDiscoverCharacteristicsForServiceError(
      const PeripheralPtr& peripheral, const std::shared_ptr<platform::CBService>& service,
      const std::optional<platform::NSError>& error) override;
  void peripheralDidUpdateNotificationStateForCharacteristicError(
      const PeripheralPtr& peripheral, const CharacteristicPtr& characteristic,
      const std::optional<platform::NSError>& error) override;
  void peripheralDidUpdateValueForCharacteristicError(
      const PeripheralPtr& peripheral, const CharacteristicPtr& characteristic,
      const std::optional<platform::NSError>& error) override;
  void peripheralDidWriteValueForCharacteristicError(
      const PeripheralPtr& peripheral, const CharacteristicPtr& characteristic,
      const std::optional<platform::NSError>& error) override;
  void peripheralIsReadyToSendWriteWithoutResponse(const PeripheralPtr& peripheral) override;
  void peripheralDidReadRSSIError(const PeripheralPtr& peripheral, int rssi,
                                  const std::optional<platform::NSError>& error) override;

  // Fields.
  bool isDebug() const { return isDebug_.load(); }
  void setIsDebug(bool isDebug) { isDebug_.store(isDebug); }
  bool canSendWrite() const { return canSendWrite_.load(); }
  void setCanSendWrite(bool canSendWrite) { canSendWrite_.store(canSendWrite); }
  bool sendCallBack() const { return sendCallBack_.load(); }
  void setSendCallBack(bool sendCallBack) { sendCallBack_.store(sendCallBack); }
  bool waitResponse() const { return waitResponse_.load(); }
  void setWaitResponse(bool waitResponse) { waitResponse_.store(waitResponse); }
  std::weak_ptr<BLEAssistDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<BLEAssistDelegate> delegate) { delegate_ = std::move(delegate); }
  const ServiceList& serviceUUIDS() const { return serviceUUIDS_; }
  void setServiceUUIDS(ServiceList serviceUUIDS) { serviceUUIDS_ = std::move(serviceUUIDS); }
  const std::shared_ptr<platform::CBCentralManager>& centralManager() const {
    return centralManager_;
  }
  void setCentralManager(std::shared_ptr<platform::CBCentralManager> centralManager) {
    centralManager_ = std::move(centralManager);
  }
  const Options& scanOptions() const { return scanOptions_; }
  void setScanOptions(Options scanOptions) { scanOptions_ = std::move(scanOptions); }
  const PeripheralPtr& peripheral() const { return peripheral_; }
  void setPeripheral(PeripheralPtr peripheral) { peripheral_ = std::move(peripheral); }
  const PeripheralPtr& connectingPeripheral() const { return connectingPeripheral_; }
  void setConnectingPeripheral(PeripheralPtr peripheral) {
    connectingPeripheral_ = std::move(peripheral);
  }
  const ServiceList& scanServiceUUIDs() const { return scanServiceUUIDs_; }
  void setScanServiceUUIDs(ServiceList scanServiceUUIDs) {
    scanServiceUUIDs_ = std::move(scanServiceUUIDs);
  }
  std::shared_ptr<platform::OperationQueue> writeQueue() const;
  void setWriteQueue(std::shared_ptr<platform::OperationQueue> writeQueue);
  std::int64_t writeWithoutMaxLen() const { return writeWithoutMaxLen_.load(); }
  void setWriteWithoutMaxLen(std::int64_t length) { writeWithoutMaxLen_.store(length); }
  std::int64_t writeWithMaxLen() const { return writeWithMaxLen_.load(); }
  // Bytes per chunk of the acknowledged path: the write-without-response limit, but never more
  // than a write with response may carry, since any chunk may be the acknowledged one. 0 while
  // no limit is known.
  std::int64_t acknowledgedChunkLength() const;
  void setWriteWithMaxLen(std::int64_t length) { writeWithMaxLen_.store(length); }
  std::vector<std::string> logArray() const { return readLog(); }
  void setLogArray(const std::vector<std::string>& lines);
  std::int64_t sendLength() const { return sendLength_.load(); }
  void setSendLength(std::int64_t length) { sendLength_.store(length); }
  std::int64_t writeLength() const { return writeLength_; }
  void setWriteLength(std::int64_t length) { writeLength_ = length; }
  std::int64_t writeCount() const { return writeCount_.load(); }
  void setWriteCount(std::int64_t count) { writeCount_.store(count); }
  const SerialModemCallBack& serialModemBlock() const { return serialModemBlock_; }
  void setSerialModemBlock(SerialModemCallBack block) { serialModemBlock_ = std::move(block); }
  const RSSICallBack& rssiBlock() const { return rssiBlock_; }
  void setRssiBlock(RSSICallBack block) { rssiBlock_ = std::move(block); }

 private:
  struct Chunk;

  KLYBLEManager();

  std::shared_ptr<BLEAssistDelegate> observer() const { return delegate_.lock(); }
  platform::CBCentralManager& central();
  // Into the log, and to the console when debugging.
  void log(std::string_view message);
  // To the console only when debugging. The message is made only then.
  void debugPrint(std::string_view message) const;
  template <class MakeMessage>
  void debugPrintMade(const MakeMessage& makeMessage) const {
    if (isDebug_.load()) {
      debugPrint(makeMessage());
    }
  }
  // A log line of this thread with its time stamp written, for the message to be appended in
  // place. The same storage serves every line, so building one allocates nothing once grown.
  std::string& startLine();
  // Puts the line startLine gave, its message appended, into the log, and the message to the
  // console when debugging.
  void finishLine(const std::string& line);

  std::shared_ptr<platform::OperationQueue> ensureWriteQueue();
  void runChunk(platform::OperationQueue& queue, const PeripheralPtr& peripheral,
                const CharacteristicPtr& characteristic, Chunk& chunk, platform::Duration pause);
  bool waitFor(platform::Duration pause, const std::function<bool()>& done);

  std::atomic<bool> isDebug_{false};
  std::atomic<bool> canSendWrite_{false};
  std::atomic<bool> sendCallBack_{false};
  std::atomic<bool> waitResponse_{false};
  std::weak_ptr<BLEAssistDelegate> delegate_;
  ServiceList serviceUUIDS_;
  std::shared_ptr<platform::CBCentralManager> centralManager_;
  Options scanOptions_;
  PeripheralPtr peripheral_;
  PeripheralPtr connectingPeripheral_;
  ServiceList scanServiceUUIDs_;
  mutable std::mutex writeQueueMutex_;
  std::shared_ptr<platform::OperationQueue> writeQueue_;
  std::atomic<std::int64_t> writeWithoutMaxLen_{0};
  std::atomic<std::int64_t> writeWithMaxLen_{0};
  LogBuffer logArray_;
  std::atomic<std::int64_t> sendLength_{0};
  std::int64_t writeLength_ = 0;
  std::atomic<std::int64_t> writeCount_{0};
  SerialModemCallBack serialModemBlock_;
  RSSICallBack rssiBlock_;

  const std::shared_ptr<platform::Clock> clock_;
  PauseTimeline pauses_{clock_};  // write worker only

  // The event made by `makeEvent` to the event callback, made only when there is one.
  template <class MakeEvent>
  void emitEvent(const MakeEvent& makeEvent) const {
    if (hasEventCallBack_.load()) {
      deliverEvent(makeEvent());
    }
  }
  void deliverEvent(const KLYBLEEvent& event) const;
  // The chunks of the acknowledged path sent with response and not confirmed yet, oldest first,
  // with where each ends in the bytes the path wrote since the connection began.
  struct AwaitedConfirmation {
    CharacteristicPtr characteristic;
    std::uint64_t end = 0;
  };
  std::optional<std::uint64_t> takeAwaitedConfirmation(const CharacteristicPtr& characteristic);

  std::atomic<bool> hasEventCallBack_{false};
  mutable std::mutex eventMutex_;
  std::shared_ptr<const KLYBLEEventCallBack> eventCallBack_;
  std::mutex awaitedMutex_;
  std::deque<AwaitedConfirmation> awaited_;
  std::uint64_t pathWritten_ = 0;  // under awaitedMutex_
};

}  // namespace kly
