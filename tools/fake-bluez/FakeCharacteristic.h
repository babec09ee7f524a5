#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/bluetooth/CBBackendClient.h"
#include "platform/foundation/NSError.h"
#include "tools/fake-bluez/WriteSocket.h"

namespace fakebluez {

class FakeDevice;

// One org.bluez.GattCharacteristic1 object over a characteristic of the simulated peripheral, as
// src/gatt-client.c of bluetoothd 5.66 serves it. Method replies wait for the peripheral's
// answer, as the daemon's wait for the ATT response.
class FakeCharacteristic {
 public:
  FakeCharacteristic(FakeDevice& device, std::string path, std::string servicePath,
                     const platform::CBBackendCharacteristic& characteristic);
  FakeCharacteristic(const FakeCharacteristic&) = delete;
  FakeCharacteristic& operator=(const FakeCharacteristic&) = delete;

  std::uint16_t handle() const { return characteristic_.handle; }
  // InterfacesAdded, once: the objects stay in the daemon's cache between links.
  void announce();
  // InterfacesRemoved: the device is removed.
  void unpublish();

  // The link came up, or the GATT client is ready on it, or the link went down.
  void linkUp();
  void gattReady();
  void linkDown();
  // A client left the bus: its notification session ends.
  void clientLeft(const std::string& name);

  // What the simulated peripheral reported for this characteristic.
  void valueUpdated(const platform::ByteData& value, const std::optional<platform::NSError>& error);
  void written(const std::optional<platform::NSError>& error);
  void notificationChanged(const std::optional<platform::NSError>& error);

 private:
  using Options = std::map<std::string, sdbus::Variant>;
  using Bytes = std::vector<std::uint8_t>;
  using Acquired = sdbus::Result<sdbus::UnixFd, std::uint16_t>;

  void showMTU(bool shown);
  void readValue(sdbus::Result<Bytes>&& result, const Options& options);
  void writeValue(sdbus::Result<>&& result, const Bytes& value, const Options& options);
  void startNotify(sdbus::Result<>&& result);
  void stopNotify();
  void acquireWrite(Acquired&& result);
  void answerAcquire(Acquired&& result);
  void unlockWrite();
  void setNotifying(bool notifying);
  std::string sender() const;

  FakeDevice& device_;
  const std::string path_;
  const std::string servicePath_;
  const platform::CBBackendCharacteristic characteristic_;
  std::unique_ptr<sdbus::IObject> object_;
  std::unique_ptr<sdbus::IObject> mtuTable_;  // the MTU property, while connected
  Bytes value_;
  bool notifying_ = false;
  // Notification sessions by client, and whether each is registered on the present link.
  std::map<std::string, bool> sessions_;
  // StartNotify calls waiting for the CCC write, with their clients.
  std::deque<std::pair<std::string, sdbus::Result<>>> subscribing_;
  std::optional<std::uint16_t> readOffset_;
  std::deque<sdbus::Result<Bytes>> reads_;  // one read in flight, answering every caller
  std::optional<sdbus::Result<>> request_;  // the unanswered write request
  bool writeLocked_ = false;                // AcquireWrite taken, until its socket closes
  std::optional<Acquired> acquiring_;       // AcquireWrite waiting for the GATT client
  std::unique_ptr<WriteSocket> socket_;
};

}  // namespace fakebluez
