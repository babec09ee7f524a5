/*
 * Runs the connection side of a Bluetooth LE central, from adapter state to a configured bridge,
 * and keeps the log and the event callback. Powering on starts a scan; connect() then arms a
 * timeout, and a successful connection leads through service and characteristic discovery to the
 * subscriptions, write limits and modem command. peripheral_ holds the connected device and
 * connectingPeripheral_ the one being tried, and the disconnect handler tells a timeout from a
 * lost link by which of them matches. Discovery also stores the write limits that size the data
 * path's chunks, so acknowledged writes are refused until it has found them.
 */
#include "KLYBLELibrary/KLYBLEManager.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "KLYBLELibrary/CmdUtils.h"
#include "platform/bluetooth/CBCharacteristicProperties.h"
#include "platform/bluetooth/CBCharacteristicWriteType.h"
#include "platform/bluetooth/CBManagerState.h"
#include "platform/bluetooth/CBPeripheralState.h"
#include "platform/foundation/Description.h"
#include "platform/foundation/RunLoop.h"

namespace kly {

using platform::CBCharacteristicWriteType;
using platform::NSError;

namespace {

// Measured from connect() to checkConnectinState(); a connection reported earlier cancels the
// timer.
constexpr platform::Duration kConnectionTimeout = platform::seconds(2.0);

// Errors about the adapter and scanning carry this domain.
constexpr const char* kStateDomain = "FFF3";
constexpr const char* kNoPeripheral = "没有连接的外设";
// This text and the next serve as both the domain and the message of the errors made from them, so
// an observer that compares domains depends on the exact wording.
constexpr const char* kTimedOut = "连接超时";
constexpr const char* kDisconnected = "已断开连接";

// Built on first use, which keeps it independent of the order in which other units' statics are
// initialised; later calls return the same object.
const platform::CBUUID& uuidFFF1() {
  static const auto uuid = platform::CBUUID::UUIDWithString("FFF1");
  return uuid;
}
const platform::CBUUID& uuidFFF2() {
  static const auto uuid = platform::CBUUID::UUIDWithString("FFF2");
  return uuid;
}
const platform::CBUUID& uuidFFF3() {
  static const auto uuid = platform::CBUUID::UUIDWithString("FFF3");
  return uuid;
}

// "HH:mm:ss:" before every message of the log.
constexpr std::size_t kStampLength = 9;

// A string_view need not end in a null character, so the precision passed to printf bounds what is
// read.
void printToConsole(std::string_view text) {
  std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace

KLYBLEManager::KLYBLEManager() : clock_(platform::Clock::current()) {}

std::shared_ptr<KLYBLEManager> KLYBLEManager::getInstance() {
  // Held by a pointer that is never deleted: the manager lives as long as the process, and
  // tearing down its central and worker during exit would race the platform's own teardown.
  static const auto* const instance = new std::shared_ptr<KLYBLEManager>([] {
    // The object must belong to a shared_ptr before init() runs: weak_from_this() would be empty
    // inside the constructor, and shared_from_this() would throw.
    std::shared_ptr<KLYBLEManager> manager(new KLYBLEManager());
    manager->init();
    return manager;
  }());
  return *instance;
}

std::shared_ptr<KLYBLEManager> KLYBLEManager::init() {
  setupBLE();
  return shared_from_this();
}

// Does nothing once a central exists, so init() and central() can both call it. The central gets
// only a weak pointer to the manager. The option turns off the system's own power alert; a
// powered-off adapter is reported through BLEDidUpdateState() instead.
void KLYBLEManager::setupBLE() {
  if (!centralManager_) {
    centralManager_ = std::make_shared<platform::CBCentralManager>(
        weak_from_this(),
        platform::CBOptions{{platform::CBCentralManagerOptionShowPowerAlertKey, false}});
  }
}

platform::CBCentralManager& KLYBLEManager::central() {
  if (!centralManager_) {
    setupBLE();
  }
  return *centralManager_;
}

// --- Adapter state ---

void KLYBLEManager::centralManagerDidUpdateState(platform::CBCentralManager& central) {
  BLEDidUpdateState(static_cast<std::int64_t>(central.state()));
}

void KLYBLEManager::peripheralManagerDidUpdateState(platform::CBPeripheralManager& manager) {
  BLEDidUpdateState(static_cast<std::int64_t>(manager.state()));
}

// Turns an adapter state into an error for the observer, with code 1 for unsupported hardware and
// 2 for the other failures. Powered on is the exception: it starts an unfiltered scan and sends no
// state error of its own. There is no default case, so unknown and values outside the enumeration
// both reach the last line.
void KLYBLEManager::BLEDidUpdateState(std::int64_t state) {
  using platform::CBManagerState;
  switch (static_cast<CBManagerState>(state)) {
    case CBManagerState::resetting:
      BLEManagerState(NSError::make(kStateDomain, 2, "蓝牙正在重置"));
      return;
    case CBManagerState::unsupported:
      BLEManagerState(NSError::make(kStateDomain, 1, "该设备不支持蓝牙"));
      return;
    case CBManagerState::unauthorized:
      BLEManagerState(NSError::make(kStateDomain, 2, "蓝牙未授权"));
      return;
    case CBManagerState::poweredOff:
      BLEManagerState(NSError::make(kStateDomain, 2, "蓝牙已关闭"));
      return;
    case CBManagerState::poweredOn:
      startScan(std::nullopt, std::nullopt);
      return;
    case CBManagerState::unknown:
      break;
  }
  BLEManagerState(NSError::make(kStateDomain, 2, "蓝牙存在未知问题"));
}

void KLYBLEManager::BLEManagerState(const NSError& error) {
  if (auto delegate = observer()) {
    delegate->BLEManagerDidUpdateState(error);
  }
}

// --- Scanning ---

void KLYBLEManager::startScan(const ServiceList& services, const Options& options) {
  scanBLE(services, options);
}

void KLYBLEManager::startScanBX726X() {
  scanBLE(std::vector{platform::CBUUID::UUIDWithString("FFF0")}, std::nullopt);
}

// A scan already running is left as it is, and the observer gets an error instead; the new options
// are not stored then. Otherwise a connected peripheral is dropped first. peripheral_ stays set,
// so the later disconnect report still matches it and clears it.
void KLYBLEManager::scanBLE(const ServiceList& services, const Options& options) {
  auto& manager = central();
  if (manager.isScanning()) {
    BLEManagerState(NSError::make(kStateDomain, 1, "已经在扫描请先取消"));
    return;
  }
  scanOptions_ = options;
  if (peripheral_ && peripheral_->state() == platform::CBPeripheralState::connected) {
    manager.cancelPeripheralConnection(peripheral_);
  }
  manager.scanForPeripheralsWithServices(services, options);
}

void KLYBLEManager::stopScan() {
  // Tests the pointer directly, because central() would create a manager just to find that nothing
  // is scanning.
  if (centralManager_ && centralManager_->isScanning()) {
    centralManager_->stopScan();
  }
}

std::vector<KLYBLEManager::PeripheralPtr> KLYBLEManager::retrievePeripheralsWithIdentifiers(
    const std::vector<std::string>& identifiers) {
  return central().retrievePeripheralsWithIdentifiers(identifiers);
}

void KLYBLEManager::centralManagerDidDiscoverPeripheralAdvertisementDataRSSI(
    platform::CBCentralManager& /*central*/, const PeripheralPtr& peripheral,
    const platform::AdvertisementData& advertisementData, int rssi) {
  log(platform::formatWithDescriptions("发现设备：%@ 信号：%@ advertisementData:%@", peripheral,
                                       rssi, advertisementData));
  if (auto delegate = observer()) {
    delegate->BLEManagerDidDiscoverPeripheral(peripheral, advertisementData, rssi);
  }
}

// --- Connection ---

void KLYBLEManager::connect(const PeripheralPtr& peripheral) {
  clearLog();
  {
    // The data path pairs confirmations with byte positions under this same mutex. Both members
    // are reset together so that positions count from 0 again and no old entry is matched to a new
    // confirmation.
    const std::lock_guard lock(awaitedMutex_);
    awaited_.clear();
    pathWritten_ = 0;
  }
  if (!peripheral) {
    log(kNoPeripheral);
    return;
  }
  // Must come before peripheral_ is cleared, since it needs the old device. Once cleared, the old
  // device's disconnect report no longer matches peripheral_ and is not rewritten as a lost link.
  // With no old device this only logs a line.
  disconnect(peripheral_);
  connectingPeripheral_ = peripheral;
  peripheral_ = nullptr;
  central().connectPeripheral(peripheral);
  std::weak_ptr<KLYBLEManager> weakSelf = weak_from_this();
  // Tagged with `this`, the key by which a successful connection cancels it. The weak pointer
  // keeps a pending timer from extending the manager's life.
  platform::RunLoop::main().schedule(
      kConnectionTimeout,
      [weakSelf] {
        if (auto self = weakSelf.lock()) {
          self->checkConnectinState();
        }
      },
      this);
}

void KLYBLEManager::disconnect(const PeripheralPtr& peripheral) {
  if (!peripheral) {
    log(kNoPeripheral);
    return;
  }
  log("关闭外设连接");
  central().cancelPeripheralConnection(peripheral);
}

// Leaves connectingPeripheral_ set when it gives up, because the disconnect handler needs it to
// report the cancelled attempt as a timeout.
void KLYBLEManager::checkConnectinState() {
  if (peripheral_) {
    return;
  }
  log("外设连接超时、取消连接");
  if (connectingPeripheral_) {
    central().cancelPeripheralConnection(connectingPeripheral_);
  }
}

void KLYBLEManager::centralManagerDidConnectPeripheral(platform::CBCentralManager& central,
                                                       const PeripheralPtr& peripheral) {
  log(platform::formatWithDescriptions("连接成功%@", peripheral));
  // Removes the pending timeout scheduled by connect().
  platform::RunLoop::main().cancelAll(this);
  central.stopScan();
  peripheral_ = peripheral;
  connectingPeripheral_ = nullptr;
  if (auto delegate = observer()) {
    delegate->BLEManagerDidPeripheralConnectUpateState(peripheral, std::nullopt);
  }
  startScanServiceForPeripheral(peripheral);
}

void KLYBLEManager::centralManagerDidDisconnectPeripheralError(
    platform::CBCentralManager& /*central*/, const PeripheralPtr& peripheral,
    const std::optional<NSError>& error) {
  log(platform::formatWithDescriptions("连接失败%@, error:%@", peripheral, error));
  // The platform's error is passed on only when the peripheral matches neither pointer. A match
  // replaces it with code 1001 and clears that pointer, so the same attempt or link is not matched
  // twice.
  std::optional<NSError> reported = error;
  if (peripheral && peripheral == connectingPeripheral_) {
    reported = NSError::make(kTimedOut, 1001, kTimedOut);
    connectingPeripheral_ = nullptr;
  }
  if (peripheral && peripheral == peripheral_) {
    reported = NSError::make(kDisconnected, 1001, kDisconnected);
    peripheral_ = nullptr;
  }
  if (auto delegate = observer()) {
    delegate->BLEManagerDidPeripheralConnectUpateState(peripheral, reported);
  }
}

// --- Discovery and the bridge setup ---

void KLYBLEManager::startScanServiceForPeripheral(const PeripheralPtr& peripheral) {
  if (!peripheral) {
    return;
  }
  // Set before discovery is requested, because the results arrive through the delegate.
  peripheral->setDelegate(weak_from_this());
  peripheral->discoverServices(serviceUUIDS_);
}

void KLYBLEManager::peripheralDidDiscoverServices(const PeripheralPtr& peripheral,
                                                  const std::optional<NSError>& error) {
  if (!peripheral) {
    return;
  }
  // A copy, so the loop and the observer work on one fixed list. Passing nullopt below asks for
  // every characteristic of a service.
  const auto services = peripheral->services();
  log(platform::formatWithDescriptions("发现服务:%@", services));
  for (const auto& service : services) {
    peripheral->discoverCharacteristics(std::nullopt, service);
  }
  if (auto delegate = observer()) {
    delegate->BLEManagerPeriphearl(peripheral, services, error);
  }
}

// Sets up the bridge channels by UUID, whichever order they are listed in; other characteristics
// are only logged and passed to the observer. The observer is called last, after the subscriptions
// and the modem command have been requested.
void KLYBLEManager::peripheralDidDiscoverCharacteristicsForServiceError(
    const PeripheralPtr& peripheral, const std::shared_ptr<platform::CBService>& service,
    const std::optional<NSError>& error) {
  if (!peripheral || !service) {
    return;
  }
  const auto characteristics = service->characteristics();
  log(platform::formatWithDescriptions("发现特征通道：%@", characteristics));
  for (const auto& characteristic : characteristics) {
    const auto& uuid = characteristic->UUID();
    if (uuid == uuidFFF1()) {
      peripheralNotifySetNotifyForChar(peripheral, characteristic);
    } else if (uuid == uuidFFF2()) {
      // The data path uses the smaller limit for its chunks when this one is positive. With 512
      // here and 182 without response, chunks are 182 bytes; as 182 is at least 100, a
      // confirmation is requested once 600 bytes are reached. Full chunks count 182, 364, 546,
      // 728, so the fourth goes with response.
      writeWithMaxLen_.store(static_cast<std::int64_t>(
          peripheral->maximumWriteValueLengthForType(CBCharacteristicWriteType::withResponse)));
      writeWithoutMaxLen_.store(static_cast<std::int64_t>(
          peripheral->maximumWriteValueLengthForType(CBCharacteristicWriteType::withoutResponse)));
      // Shown whatever the debug switch says: the limits size every chunk.
      printToConsole(platform::formatWithDescriptions(
          "特征通道写长度:%@ %@", writeWithMaxLen_.load(), writeWithoutMaxLen_.load()));
    } else if (uuid == uuidFFF3()) {
      // Notifications are requested before the modem command goes out, as status packets come back
      // on this same characteristic.
      peripheralNotifySetNotifyForChar(peripheral, characteristic);
      setSerialModem(peripheral, characteristic);
    }
  }
  if (auto delegate = observer()) {
    delegate->BLEManagerService(service, characteristics, error);
  }
}

void KLYBLEManager::peripheralDidUpdateNotificationStateForCharacteristicError(
    const PeripheralPtr& /*peripheral*/, const CharacteristicPtr& characteristic,
    const std::optional<NSError>& /*error*/) {
  // A missing characteristic is logged as off.
  const bool on = characteristic && characteristic->isNotifying();
  log(platform::formatWithDescriptions("通知状态改变：%@", on ? "开启" : "关闭"));
}

void KLYBLEManager::peripheralNotifySetNotifyForChar(const PeripheralPtr& peripheral,
                                                     const CharacteristicPtr& characteristic) {
  if (peripheral && characteristic &&
      (characteristic->properties() & platform::CBCharacteristicPropertyNotify) != 0) {
    peripheral->setNotifyValue(true, characteristic);
  }
}

void KLYBLEManager::peripheralNotifyCancleNotifyForChar(const PeripheralPtr& peripheral,
                                                        const CharacteristicPtr& characteristic) {
  if (peripheral && characteristic) {
    peripheral->setNotifyValue(false, characteristic);
  }
}

// Switches flow control, DTR and RTS on. The write bypasses the acknowledged path and adds no
// entry to awaited_, so its confirmation is not counted as progress of that path.
void KLYBLEManager::setSerialModem(const PeripheralPtr& peripheral,
                                   const CharacteristicPtr& characteristic) {
  if (!peripheral || !characteristic) {
    return;
  }
  SerialModemItem item;
  item.flow = 1;
  item.dtr = 1;
  item.rts = 1;
  peripheral->writeValue(CmdUtils::cmdSetSerialModem(item.flow, item.dtr, item.rts), characteristic,
                         CBCharacteristicWriteType::withResponse);
}

// --- Events ---

void KLYBLEManager::setEventCallBack(KLYBLEEventCallBack eventCallBack) {
  const std::lock_guard lock(eventMutex_);
  // Must be read before the move below, which leaves the function's content unspecified.
  hasEventCallBack_.store(static_cast<bool>(eventCallBack));
  eventCallBack_ = eventCallBack
                       ? std::make_shared<const KLYBLEEventCallBack>(std::move(eventCallBack))
                       : nullptr;
}

// Copies the shared pointer under the lock, so a callback replaced during the call stays alive
// until it returns.
void KLYBLEManager::deliverEvent(const KLYBLEEvent& event) const {
  std::shared_ptr<const KLYBLEEventCallBack> callBack;
  {
    const std::lock_guard lock(eventMutex_);
    callBack = eventCallBack_;
  }
  // Called unlocked: the callback may set another one.
  if (callBack) {
    (*callBack)(event);
  }
}

// --- Log ---

void KLYBLEManager::addLog(std::string_view text) {
  std::string& line = startLine();
  line += text;
  logArray_.append(line);
}

// Returns this thread's single line buffer, already holding the time stamp. The next call on the
// same thread overwrites it, so a caller must finish its line before anything else logs there.
// Reusing the buffer spares an allocation for most lines.
std::string& KLYBLEManager::startLine() {
  // "HH:mm:ss:" of the second last asked for on this thread.
  struct Stamp {
    std::time_t second = -1;
    std::array<char, kStampLength + 1> text{};
  };
  thread_local Stamp stamp;
  thread_local std::string line;
  const std::time_t second = std::chrono::system_clock::to_time_t(clock_->wallNow());
  // Local time is worked out only when the second changes. The text always fills nine characters,
  // such as "07:05:09:", and the array has one more for the terminating null.
  if (second != stamp.second) {
    std::tm local{};
    localtime_r(&second, &local);
    std::snprintf(stamp.text.data(), stamp.text.size(), "%02d:%02d:%02d:", local.tm_hour,
                  local.tm_min, local.tm_sec);
    stamp.second = second;
  }
  line.assign(stamp.text.data(), kStampLength);
  return line;
}

// Expects a line begun by startLine(): the first nine characters are cut for the console, and
// substr throws on a shorter line. "07:05:09:ready" is stored whole and printed as "ready".
void KLYBLEManager::finishLine(const std::string& line) {
  logArray_.append(line);
  debugPrint(std::string_view(line).substr(kStampLength));
}

std::vector<std::string> KLYBLEManager::readLog() const {
  return logArray_.lines();
}

void KLYBLEManager::setLogArray(const std::vector<std::string>& lines) {
  logArray_.assign(lines);
}

void KLYBLEManager::clearLog() {
  logArray_.clear();
}

// The stored log does not depend on the debug switch; only the console output does.
void KLYBLEManager::log(std::string_view message) {
  addLog(message);
  debugPrint(message);
}

void KLYBLEManager::debugPrint(std::string_view message) const {
  if (isDebug_.load()) {
    printToConsole(message);
  }
}

}  // namespace kly
