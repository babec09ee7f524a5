// The data path of KLYBLEManager: writes, the acknowledged write protocol of the bridge chip
// family, reads, signal strength and the routing of received values.

#include <algorithm>
#include <string>

#include "KLYBLELibrary/KLYBLEManager.h"
#include "KLYBLELibrary/ParseUtils.h"
#include "platform/bluetooth/CBCharacteristicProperties.h"
#include "platform/bluetooth/CBCharacteristicWriteType.h"
#include "platform/foundation/Description.h"

namespace kly {

using platform::CBCharacteristicWriteType;
using platform::Duration;
using platform::NSError;

namespace {

// More operations than this in the write queue and a new write is refused.
constexpr std::size_t kQueueLimit = 10;
// Poll interval of the waits and pause after each write, by link size.
constexpr Duration kShortPause = platform::seconds(0.001);
constexpr Duration kLongPause = platform::seconds(0.015);
constexpr std::int64_t kLongPauseAbove = 100;
constexpr int kPollLimit = 5000;
// Bytes between two chunks sent with response, by link size.
constexpr std::int64_t kAckBytes = 2400;
constexpr std::int64_t kAckBytesLargeLink = 600;
constexpr std::int64_t kLargeLinkFrom = 100;

constexpr std::string_view kChipFamily = "BX726";

const platform::CBUUID& uuidFFF0() {
  static const auto uuid = platform::CBUUID::UUIDWithString("FFF0");
  return uuid;
}
const platform::CBUUID& uuidFFF3() {
  static const auto uuid = platform::CBUUID::UUIDWithString("FFF3");
  return uuid;
}

bool isChipFamily(const platform::CBPeripheral& peripheral) {
  const auto& name = peripheral.name();
  const auto& services = peripheral.services();
  return name && name->find(kChipFamily) != std::string::npos &&
         std::any_of(services.begin(), services.end(),
                     [](const auto& service) { return service->UUID() == uuidFFF0(); });
}

}  // namespace

// One chunk of an acknowledged write, shared by its body and its completion on the worker.
struct KLYBLEManager::Chunk {
  platform::ByteData bytes;
  std::int64_t written = 0;
};

bool KLYBLEManager::writeData(const platform::ByteData& data, const PeripheralPtr& peripheral,
                              const CharacteristicPtr& characteristic,
                              const WriteCallBack& writeCallBack) {
  if (!peripheral) {
    debugPrint("写时未获度外设对象");
    emitEvent([] { return KLYBLEWriteRefused{KLYBLEWriteRefused::Reason::noPeripheral}; });
    return false;
  }
  if (isChipFamily(*peripheral)) {
    return bx726xWrite(data, peripheral, characteristic, writeCallBack);
  }
  if (!characteristic) {
    return false;
  }
  // One write: with response where the characteristic confirms writes, else without.
  const auto properties = characteristic->properties();
  if ((properties & platform::CBCharacteristicPropertyWrite) != 0) {
    peripheral->writeValue(data, characteristic, CBCharacteristicWriteType::withResponse);
    return true;
  }
  if ((properties & platform::CBCharacteristicPropertyWriteWithoutResponse) != 0) {
    peripheral->writeValue(data, characteristic, CBCharacteristicWriteType::withoutResponse);
    return true;
  }
  return false;
}

std::shared_ptr<platform::OperationQueue> KLYBLEManager::writeQueue() const {
  std::lock_guard lock(writeQueueMutex_);
  return writeQueue_;
}

void KLYBLEManager::setWriteQueue(std::shared_ptr<platform::OperationQueue> writeQueue) {
  std::lock_guard lock(writeQueueMutex_);
  writeQueue_ = std::move(writeQueue);
}

std::shared_ptr<platform::OperationQueue> KLYBLEManager::ensureWriteQueue() {
  std::lock_guard lock(writeQueueMutex_);
  if (!writeQueue_) {
    writeQueue_ = std::make_shared<platform::OperationQueue>(clock_);
  }
  return writeQueue_;
}

std::int64_t KLYBLEManager::acknowledgedChunkLength() const {
  const std::int64_t linkLength = writeWithoutMaxLen_.load();
  const std::int64_t withResponseLength = writeWithMaxLen_.load();
  // On large links a stack refuses a write with response above its limit, and the bytes of such
  // a chunk would be lost.
  return withResponseLength > 0 ? std::min(linkLength, withResponseLength) : linkLength;
}

bool KLYBLEManager::bx726xWrite(const platform::ByteData& data, const PeripheralPtr& peripheral,
                                const CharacteristicPtr& characteristic,
                                const WriteCallBack& writeCallBack) {
  const auto refuse = [this](KLYBLEWriteRefused::Reason reason) {
    emitEvent([reason] { return KLYBLEWriteRefused{reason}; });
    return false;
  };
  if (data.empty()) {
    return refuse(KLYBLEWriteRefused::Reason::noData);
  }
  if (!peripheral) {
    debugPrint("写时未获度外设对象");
    return refuse(KLYBLEWriteRefused::Reason::noPeripheral);
  }
  if (!characteristic) {
    debugPrint("写时未获取特征对象");
    return refuse(KLYBLEWriteRefused::Reason::noCharacteristic);
  }
  const auto queue = ensureWriteQueue();
  if (queue->operationCount() > kQueueLimit) {
    debugPrint("等待队列执行结束");
    return refuse(KLYBLEWriteRefused::Reason::queueFull);
  }
  const std::int64_t chunkLength = acknowledgedChunkLength();
  if (chunkLength <= 0) {
    // No write limit known yet: the bridge's transmit channel was not found.
    return refuse(KLYBLEWriteRefused::Reason::noWriteLimit);
  }
  const Duration pause = writeWithoutMaxLen_.load() > kLongPauseAbove ? kLongPause : kShortPause;
  const auto length = static_cast<std::int64_t>(data.size());
  const std::int64_t total = sendLength_.fetch_add(length) + length;
  debugPrintMade([total] { return "发送总长度为" + std::to_string(total); });

  const std::weak_ptr<KLYBLEManager> weakSelf = weak_from_this();
  const std::weak_ptr<platform::OperationQueue> weakQueue = queue;
  for (std::int64_t offset = 0; offset < length; offset += chunkLength) {
    const std::int64_t end = std::min(length, offset + chunkLength);
    auto chunk = std::make_shared<Chunk>();
    chunk->bytes.assign(data.begin() + offset, data.begin() + end);
    queue->addOperation(
        [weakSelf, weakQueue, peripheral, characteristic, chunk, pause] {
          auto self = weakSelf.lock();
          auto running = weakQueue.lock();
          if (self && running) {
            self->runChunk(*running, peripheral, characteristic, *chunk, pause);
          }
        },
        [weakSelf, weakQueue, chunk, writeCallBack] {
          if (auto self = weakSelf.lock()) {
            self->debugPrintMade(
                [&chunk] { return "当前包长度" + std::to_string(chunk->bytes.size()); });
          }
          if (writeCallBack) {
            writeCallBack(chunk->written);
          }
          if (auto running = weakQueue.lock()) {
            running->setSuspended(false);
          }
        });
  }
  return true;
}

bool KLYBLEManager::waitFor(Duration pause, const std::function<bool()>& done) {
  for (int poll = 0; poll < kPollLimit; ++poll) {
    pauses_.poll(pause);
    if (done()) {
      return true;
    }
  }
  return false;
}

void KLYBLEManager::runChunk(platform::OperationQueue& queue, const PeripheralPtr& peripheral,
                             const CharacteristicPtr& characteristic, Chunk& chunk,
                             Duration pause) {
  // Held until the completion: the next chunk starts only after this one is reported.
  queue.setSuspended(true);

  // The flag alone is not trusted when it says ready: the readiness report, handled on the main
  // thread, can store a value that this worker's last write has already made stale.
  if (!canSendWrite_.load() || !peripheral->canSendWriteWithoutResponse()) {
    debugPrint("等待缓存可写");
    const bool ready = waitFor(pause, [&] {
      const bool can = peripheral->canSendWriteWithoutResponse();
      canSendWrite_.store(can);
      return can;
    });
    if (!ready) {
      log("等待缓存超时");
      emitEvent([] { return KLYBLETimeout{KLYBLETimeout::Kind::readiness}; });
      queue.cancelAllOperations();
      return;
    }
  }
  if (!waitResponse_.load()) {
    debugPrint("等待ACK应答");
    if (!waitFor(pause, [this] { return waitResponse_.load(); })) {
      log("等待应答超时");
      emitEvent([] { return KLYBLETimeout{KLYBLETimeout::Kind::confirmation}; });
      queue.cancelAllOperations();
      return;
    }
  }

  const auto length = static_cast<std::int64_t>(chunk.bytes.size());
  const std::int64_t count = writeCount_.fetch_add(length) + length;
  const std::int64_t threshold =
      writeWithoutMaxLen_.load() >= kLargeLinkFrom ? kAckBytesLargeLink : kAckBytes;
  if (count < threshold) {
    {
      const std::lock_guard lock(awaitedMutex_);
      pathWritten_ += static_cast<std::uint64_t>(length);
    }
    peripheral->writeValue(chunk.bytes, characteristic, CBCharacteristicWriteType::withoutResponse);
    // The write may have filled the link's buffer; the next chunk then waits until it drains
    // instead of being dropped.
    canSendWrite_.store(peripheral->canSendWriteWithoutResponse());
  } else {
    writeCount_.store(0);
    waitResponse_.store(false);
    debugPrint("发送应答包");
    {
      // Awaited before it goes out: the confirmation may come before writeValue returns.
      const std::lock_guard lock(awaitedMutex_);
      pathWritten_ += static_cast<std::uint64_t>(length);
      awaited_.push_back({characteristic, pathWritten_});
    }
    peripheral->writeValue(chunk.bytes, characteristic, CBCharacteristicWriteType::withResponse);
  }
  chunk.written = length;
  if (pause > kShortPause) {
    pauses_.pauseAfterWrite(pause);
  }
}

void KLYBLEManager::peripheralDidWriteValueForCharacteristicError(
    const PeripheralPtr& /*peripheral*/, const CharacteristicPtr& characteristic,
    const std::optional<NSError>& error) {
  std::string& line = startLine();
  platform::appendWithDescriptions(line, "写入数据：%@ 结果：%@", characteristic, error);
  finishLine(line);
  const auto acknowledged = takeAwaitedConfirmation(characteristic);
  // Any confirmation opens the gate, failed ones too: the chip answered.
  waitResponse_.store(true);
  emitEvent([&] {
    return KLYBLEWriteConfirmed{
        characteristic ? std::optional(characteristic->UUID()) : std::nullopt, error, acknowledged};
  });
}

std::optional<std::uint64_t> KLYBLEManager::takeAwaitedConfirmation(
    const CharacteristicPtr& characteristic) {
  const std::lock_guard lock(awaitedMutex_);
  // Confirmations come in the order of the writes; one of another characteristic is not the
  // path's.
  if (awaited_.empty() || awaited_.front().characteristic != characteristic) {
    return std::nullopt;
  }
  const std::uint64_t end = awaited_.front().end;
  awaited_.pop_front();
  return end;
}

void KLYBLEManager::peripheralIsReadyToSendWriteWithoutResponse(const PeripheralPtr& peripheral) {
  if (!peripheral) {
    return;
  }
  canSendWrite_.store(peripheral->canSendWriteWithoutResponse());
  log("无响应写回调:IsReadyToSendWriteWithoutResponse");
}

void KLYBLEManager::peripheralDidUpdateValueForCharacteristicError(
    const PeripheralPtr& peripheral, const CharacteristicPtr& characteristic,
    const std::optional<NSError>& error) {
  // Built in place: values arrive by the hundred thousand a second.
  std::string& line = startLine();
  platform::appendWithDescriptions(line, "监听到了数据：%@， 特征：%@， error：%@", peripheral,
                                   characteristic, error);
  finishLine(line);
  // Only status packets change anything there; no other value is copied for it.
  if (characteristic && characteristic->UUID() == uuidFFF3()) {
    bx726xRead(characteristic->value(), characteristic);
  }
  if (auto delegate = observer()) {
    delegate->BLEManagerUpdateValueForCharacteristic(peripheral, characteristic, error);
  }
}

void KLYBLEManager::bx726xRead(const std::optional<platform::ByteData>& value,
                               const CharacteristicPtr& characteristic) {
  if (!value || value->empty() || !characteristic || characteristic->UUID() != uuidFFF3()) {
    return;
  }
  // 0x86 and 0x87 replies are the app's; they reach it with every other value.
  if ((*value)[0] != 0x88) {
    return;
  }
  const ModemNotifyItem status = ParseUtils::paramsUptModem(*value);
  if (status.uptSendFull == 1) {
    sendCallBack_.store(true);
    log("发送缓冲区:满");
  } else if (status.uptSendEmpty == 1) {
    sendCallBack_.store(false);
    log("发送缓冲区:空");
  }
  emitEvent([&] { return KLYBLEStatusApplied{status, sendCallBack_.load()}; });
}

void KLYBLEManager::readData(const PeripheralPtr& peripheral,
                             const CharacteristicPtr& characteristic) {
  if (peripheral && characteristic &&
      (characteristic->properties() & platform::CBCharacteristicPropertyRead) != 0) {
    peripheral->readValueForCharacteristic(characteristic);
  }
}

void KLYBLEManager::readRSSI(const PeripheralPtr& peripheral, RSSICallBack rssiCallBack) {
  if (peripheral) {
    peripheral->readRSSI();
  }
  if (rssiCallBack) {
    rssiBlock_ = std::move(rssiCallBack);
  }
}

void KLYBLEManager::peripheralDidReadRSSIError(const PeripheralPtr& /*peripheral*/, int rssi,
                                               const std::optional<NSError>& /*error*/) {
  // A copy: the callback may replace itself.
  if (const auto block = rssiBlock_) {
    block(rssi);
  }
}

}  // namespace kly
