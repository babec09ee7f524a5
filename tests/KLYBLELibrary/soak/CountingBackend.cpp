/*
 * Passes each call on to the wrapped stack and adds up the size of each write on its way through.
 * writeValue updates the totals and bytesWritten reads them, both under one mutex, so a test can
 * ask for a count while another thread writes. The remaining methods keep no state of their own.
 */
#include "tests/KLYBLELibrary/soak/CountingBackend.h"

namespace kly::test {

using platform::CBBackendClient;

CountingBackend::CountingBackend(std::shared_ptr<platform::CBBackend> inner)
    : inner_(std::move(inner)) {}

std::size_t CountingBackend::bytesWritten(const std::string& identifier,
                                          std::uint16_t handle) const {
  std::lock_guard lock(mutex_);
  // A lookup with find keeps this method const and adds no entry for a characteristic that was
  // never written; such a one simply counts as 0.
  const auto it = written_.find({identifier, handle});
  return it == written_.end() ? 0 : it->second;
}

platform::RunLoop& CountingBackend::runLoop() {
  return inner_->runLoop();
}

void CountingBackend::addClient(const std::shared_ptr<CBBackendClient>& client) {
  // The wrapped stack gets the client itself, so its callbacks go straight to the client and do
  // not pass through this class.
  inner_->addClient(client);
}

void CountingBackend::removeClient(const CBBackendClient& client) {
  inner_->removeClient(client);
}

platform::CBManagerState CountingBackend::state() const {
  return inner_->state();
}

void CountingBackend::startScan(const std::shared_ptr<CBBackendClient>& client,
                                const std::optional<std::vector<platform::CBUUID>>& services) {
  inner_->startScan(client, services);
}

void CountingBackend::stopScan(const CBBackendClient& client) {
  inner_->stopScan(client);
}

bool CountingBackend::isScanning(const CBBackendClient& client) const {
  return inner_->isScanning(client);
}

std::optional<platform::CBBackend::KnownPeripheral> CountingBackend::knownPeripheral(
    const std::string& identifier) const {
  return inner_->knownPeripheral(identifier);
}

bool CountingBackend::connect(const std::shared_ptr<CBBackendClient>& client,
                              const std::string& identifier) {
  return inner_->connect(client, identifier);
}

void CountingBackend::cancelConnection(const CBBackendClient& client,
                                       const std::string& identifier) {
  inner_->cancelConnection(client, identifier);
}

void CountingBackend::discoverServices(
    const std::string& identifier, const std::optional<std::vector<platform::CBUUID>>& services) {
  inner_->discoverServices(identifier, services);
}

void CountingBackend::discoverCharacteristics(
    const std::string& identifier, std::uint16_t serviceHandle,
    const std::optional<std::vector<platform::CBUUID>>& uuids) {
  inner_->discoverCharacteristics(identifier, serviceHandle, uuids);
}

void CountingBackend::setNotifyValue(const std::string& identifier, std::uint16_t handle,
                                     bool enabled) {
  inner_->setNotifyValue(identifier, handle, enabled);
}

void CountingBackend::readValue(const std::string& identifier, std::uint16_t handle) {
  inner_->readValue(identifier, handle);
}

void CountingBackend::writeValue(const std::string& identifier, std::uint16_t handle,
                                 const platform::ByteData& data,
                                 platform::CBCharacteristicWriteType type) {
  {
    // The lock ends before the call below. The mutex is not recursive, so holding it there would
    // deadlock if the wrapped stack called back into something that asks for a count.
    std::lock_guard lock(mutex_);
    // A new entry starts at 0, so writes of 20 and then 5 bytes give 25. Counting comes before
    // forwarding and looks at no result, so bytes that the wrapped stack later drops or the
    // peripheral refuses are included.
    written_[{identifier, handle}] += data.size();
  }
  inner_->writeValue(identifier, handle, data, type);
}

bool CountingBackend::canSendWriteWithoutResponse(const std::string& identifier) const {
  return inner_->canSendWriteWithoutResponse(identifier);
}

std::size_t CountingBackend::maximumWriteValueLength(
    const std::string& identifier, platform::CBCharacteristicWriteType type) const {
  return inner_->maximumWriteValueLength(identifier, type);
}

void CountingBackend::readRSSI(const std::string& identifier) {
  inner_->readRSSI(identifier);
}

}  // namespace kly::test
