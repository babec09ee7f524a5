#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/bluetooth/CBBackend.h"

namespace kly::test {

// A Bluetooth stack that hands everything to another one and counts the bytes given to it for
// each characteristic, so a test can tell what left the manager from what reached the peripheral.
class CountingBackend final : public platform::CBBackend {
 public:
  // The wrapped stack must not be null, since calls are forwarded to it without a check.
  explicit CountingBackend(std::shared_ptr<platform::CBBackend> inner);

  // Bytes written to that characteristic so far, of either write kind.
  std::size_t bytesWritten(const std::string& identifier, std::uint16_t handle) const;

  platform::RunLoop& runLoop() override;
  void addClient(const std::shared_ptr<platform::CBBackendClient>& client) override;
  void removeClient(const platform::CBBackendClient& client) override;
  platform::CBManagerState state() const override;
  void startScan(const std::shared_ptr<platform::CBBackendClient>& client,
                 const std::optional<std::vector<platform::CBUUID>>& services) override;
  void stopScan(const platform::CBBackendClient& client) override;
  bool isScanning(const platform::CBBackendClient& client) const override;
  std::optional<KnownPeripheral> knownPeripheral(const std::string& identifier) const override;
  bool connect(const std::shared_ptr<platform::CBBackendClient>& client,
               const std::string& identifier) override;
  void cancelConnection(const platform::CBBackendClient& client,
                        const std::string& identifier) override;
  void discoverServices(const std::string& identifier,
                        const std::optional<std::vector<platform::CBUUID>>& services) override;
  void discoverCharacteristics(const std::string& identifier, std::uint16_t serviceHandle,
                               const std::optional<std::vector<platform::CBUUID>>& uuids) override;
  void setNotifyValue(const std::string& identifier, std::uint16_t handle, bool enabled) override;
  void readValue(const std::string& identifier, std::uint16_t handle) override;
  void writeValue(const std::string& identifier, std::uint16_t handle,
                  const platform::ByteData& data,
                  platform::CBCharacteristicWriteType type) override;
  bool canSendWriteWithoutResponse(const std::string& identifier) const override;
  std::size_t maximumWriteValueLength(const std::string& identifier,
                                      platform::CBCharacteristicWriteType type) const override;
  void readRSSI(const std::string& identifier) override;

 private:
  // Shared ownership keeps the wrapped stack alive as long as this object, and the pointer is
  // never changed after construction.
  const std::shared_ptr<platform::CBBackend> inner_;
  // Guards written_ only, not calls into the wrapped stack. It is mutable so that the const
  // bytesWritten can lock it.
  mutable std::mutex mutex_;
  // Entries are never reset or removed, so totals run on across reconnections. To get the bytes of
  // one transfer, take a reading before it and subtract that from the one after.
  std::map<std::pair<std::string, std::uint16_t>, std::size_t> written_;
};

}  // namespace kly::test
