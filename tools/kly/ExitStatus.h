#pragma once

#include <stdexcept>
#include <string>

namespace kly::tool {

// Exit statuses of kly; each failure has its own, so scripts can tell them apart.
enum class ExitStatus : int {
  ok = 0,
  usage = 2,
  fileError = 3,
  bluetoothUnavailable = 4,
  noSuchDevice = 5,
  connectionTimeout = 6,
  linkLost = 7,
  notABridge = 8,
  writeRefused = 9,
  transferTimeout = 10,
  noReply = 11,
  verifyMismatch = 12,
  noBluetoothStack = 13,
  interrupted = 130,
};

// The table printed by `kly --help` and kept in the README.
std::string exitStatusTable();

// A failure that ends the command: the message goes to standard error, the status to the shell.
class ToolFailure : public std::runtime_error {
 public:
  ToolFailure(ExitStatus status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

}  // namespace kly::tool
