#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace bleemu::testing {

// Debian's bluetoothd on the bus DBUS_SYSTEM_BUS_ADDRESS names (a PrivateBus), with its kernel
// interfaces served by the emulator over kly's simulated world, set up by `simArguments` (kly's
// sim options). A private folder holds the daemon's configuration, its state and both logs.
// Ready once the daemon shows the adapter hci0 powered on; stopped and reaped on destruction.
class EmulatedBluetoothd {
 public:
  // Where Debian installs the daemon (package bluez).
  static const char* daemonPath();
  static bool installed();

  explicit EmulatedBluetoothd(const std::vector<std::string>& simArguments);
  ~EmulatedBluetoothd();
  EmulatedBluetoothd(const EmulatedBluetoothd&) = delete;
  EmulatedBluetoothd& operator=(const EmulatedBluetoothd&) = delete;

  bool ready() const { return ready_; }
  // Why it is not ready, with the end of both logs.
  std::string failure() const;
  // The end of the daemon's debug log and of the emulator's trace, for a failing test.
  std::string lastLines() const;

 private:
  std::string daemonLogPath() const;
  std::string emulatorLogPath() const;
  std::string daemonLog() const;
  std::string emulatorLog() const;
  bool start(const std::vector<std::string>& simArguments);
  bool adapterPowered() const;
  void stop();

  std::string folder_;
  std::string problem_;
  std::optional<testing_support::ChildProcess> emulator_;
  std::optional<testing_support::ChildProcess> daemon_;
  bool ready_ = false;
};

}  // namespace bleemu::testing
