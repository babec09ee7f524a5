#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackendClient.h"
#include "platform/foundation/NSError.h"
#include "tools/fake-bluez/WriteSocket.h"

namespace fakebluez {

class FakeDevice;

// One org.bluez.GattCharacteristic1 object over a characteristic of the simulated peripheral.
// Method replies wait for the peripheral's answer, as bluetoothd's wait for the ATT response.
class FakeCharacteristic {
 public:
  FakeCharacteristic(FakeDevice& device, std::string path, const std::string& servicePath,
                     const platform::CBBackendCharacteristic& characteristic);
  FakeCharacteristic(const FakeCharacteristic&) = delete;
  FakeCharacteristic& operator=(const FakeCharacteristic&) = delete;

  std::uint16_t handle() const { return handle_; }
  void announce();

  // What the simulated peripheral reported for this characteristic.
  void valueUpdated(const platform::ByteData& value, const std::optional<platform::NSError>& error);
  void written(const std::optional<platform::NSError>& error);
  void notificationChanged(bool notifying, const std::optional<platform::NSError>& error);
  // The link is gone: what waits fails, the write socket closes, notifications end.
  void linkDown();
  // Takes what the write socket holds, so that it goes before a request made after it.
  void drainSocket();

 private:
  using Options = std::map<std::string, sdbus::Variant>;
  using Bytes = std::vector<std::uint8_t>;

  void readValue(sdbus::Result<Bytes>&& result, const Options& options);
  void writeValue(sdbus::Result<>&& result, const Bytes& value, const Options& options);
  void startNotify(sdbus::Result<>&& result);
  void stopNotify(sdbus::Result<>&& result);
  std::tuple<sdbus::UnixFd, std::uint16_t> acquireWrite(const Options& options);
  void requireLink() const;
  void setNotifying(bool notifying);
  void setWriteAcquired(bool acquired);

  FakeDevice& device_;
  const std::string path_;
  const std::uint16_t handle_;
  const platform::CBCharacteristicProperties properties_;
  std::unique_ptr<sdbus::IObject> object_;
  Bytes value_;
  bool notifying_ = false;
  bool writeAcquired_ = false;
  std::deque<sdbus::Result<Bytes>> reads_;
  std::optional<sdbus::Result<>> request_;
  std::deque<std::pair<bool, sdbus::Result<>>> notifyChanges_;
  std::unique_ptr<WriteSocket> socket_;
};

}  // namespace fakebluez
