#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace sdbus {
class IConnection;
}

namespace kly::tool::testing {

// A second program on the system bus, doing to the BlueZ daemon what a user's tool (bluetoothctl)
// would while kly runs: it watches a device's link, removes the device, switches the adapter
// off. Calls throw sdbus::Error when the daemon refuses them.
class OtherBluezClient {
 public:
  OtherBluezClient();
  ~OtherBluezClient();
  OtherBluezClient(const OtherBluezClient&) = delete;
  OtherBluezClient& operator=(const OtherBluezClient&) = delete;

  // Whether data came back from the bridge chip at `address` ("00:00:00:07:26:A0"), its FFF1
  // characteristic holding a value, within `within`: a transfer is under way.
  bool waitForData(const std::string& address, std::chrono::milliseconds within);
  // Whether the daemon reports the device at `address` not connected within `within`: a link
  // another program ended is down only after the daemon's disconnect timer.
  bool waitUntilDisconnected(const std::string& address, std::chrono::milliseconds within);
  void removeDevice(const std::string& address);
  void powerOff();

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
};

}  // namespace kly::tool::testing
