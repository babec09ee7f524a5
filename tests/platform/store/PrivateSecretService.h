#pragma once

#include <sys/types.h>

#include <string>

#include "tests/platform/store/TemporaryDirectory.h"

namespace platform::test {

// A gnome-keyring-daemon (secrets only, unlocked with a test password) on a private D-Bus
// session bus, which this process then uses as its session bus. Both go away with the object.
// GLib keeps one session bus connection per process, so one service per process: each test that
// starts one runs in a process of its own, as CTest runs them.
class PrivateSecretService {
 public:
  PrivateSecretService();
  ~PrivateSecretService();
  PrivateSecretService(const PrivateSecretService&) = delete;
  PrivateSecretService& operator=(const PrivateSecretService&) = delete;

  // Why the service could not be started; empty once it runs.
  const std::string& unavailableReason() const { return unavailableReason_; }

 private:
  TemporaryDirectory home_;
  pid_t session_ = -1;
  int keepAlive_ = -1;  // the session ends when this pipe closes
  std::string unavailableReason_;
};

}  // namespace platform::test
