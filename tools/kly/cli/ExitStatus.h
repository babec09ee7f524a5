#pragma once

#include <exception>
#include <optional>
#include <string>

#include "tools/kly/cli/StreamCounts.h"

namespace kly::tool {

// Exit statuses of kly; each failure has its own, so scripts can tell them apart.
enum class ExitStatus : int {
  ok = 0,
  failure = 1,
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
  hungUp = 129,
  interrupted = 130,
  terminated = 143,
};

// The table printed by `kly --help` and kept in the README.
std::string exitStatusTable();

// A failure that ends the command: the message goes to standard error (and, with --json, a JSON
// object to standard output), the status to the shell.
class ToolFailure : public std::exception {
 public:
  // `message` is English; `managerText` is the manager's own text for it, when there is one.
  ToolFailure(ExitStatus status, const std::string& message, std::string managerText = {});

  // The message for a person: the manager's text with the English beside it, and the counts.
  const char* what() const noexcept override { return text_.c_str(); }
  ExitStatus status() const { return status_; }
  const std::string& message() const { return message_; }
  const std::string& managerText() const { return managerText_; }
  const std::optional<StreamCounts>& counts() const { return counts_; }

  // The same failure with how far the stream got; `withReceived` when the FFF1 count matters.
  ToolFailure withCounts(const StreamCounts& counts, bool withReceived) const;

 private:
  ExitStatus status_;
  std::string message_;
  std::string managerText_;
  std::optional<StreamCounts> counts_;
  std::string text_;
};

}  // namespace kly::tool
