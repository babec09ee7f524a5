#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace platform::testing {

// The fake BlueZ daemon as a child process on the bus DBUS_SYSTEM_BUS_ADDRESS names (a
// PrivateBus). Ready once it has taken the name org.bluez; stopped and reaped on destruction.
class FakeBluezProcess {
 public:
  FakeBluezProcess(const std::string& binary, const std::vector<std::string>& arguments);
  ~FakeBluezProcess() { stop(); }
  FakeBluezProcess(const FakeBluezProcess&) = delete;
  FakeBluezProcess& operator=(const FakeBluezProcess&) = delete;

  bool ready() const { return ready_; }
  // Ends the daemon now, as a bluetoothd that stops.
  void stop();

 private:
  // Its output is kept open, so the daemon never writes into a closed pipe.
  std::optional<testing_support::ChildProcess> daemon_;
  bool ready_ = false;
};

}  // namespace platform::testing
