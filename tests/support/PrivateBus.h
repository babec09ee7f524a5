#pragma once

#include <optional>
#include <string>

#include "tests/support/ChildProcess.h"

namespace platform::testing {

// A dbus-daemon of our own, standing in for the system bus while it lives: it sets
// DBUS_SYSTEM_BUS_ADDRESS, so nothing here reaches the machine's real system bus.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when dbus-daemon could not be started (not installed).
  const std::string& address() const { return address_; }

 private:
  std::string dir_;
  std::string address_;
  std::optional<testing_support::ChildProcess> daemon_;
};

}  // namespace platform::testing
