#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/TemporaryDirectory.h"

namespace platform::test {

// A gnome-keyring-daemon (secrets only) on a private D-Bus session bus, which this process then
// uses as its session bus. Both go away with the object. GLib keeps one session bus connection
// per process, so one service per process: each test that starts one runs in a process of its
// own, as CTest runs them. The session has no display, so the keyring can never prompt.
class PrivateSecretService {
 public:
  enum class Keyring {
    unlocked,                  // a login keyring, the default collection, unlocked
    locked,                    // the same, locked again
    withoutDefaultCollection,  // a new home and no password: only the in-memory collection
  };

  explicit PrivateSecretService(Keyring keyring = Keyring::unlocked);
  ~PrivateSecretService();
  PrivateSecretService(const PrivateSecretService&) = delete;
  PrivateSecretService& operator=(const PrivateSecretService&) = delete;

  // Why the service could not be started; empty once it runs.
  const std::string& unavailableReason() const { return unavailableReason_; }

  // Locks the default collection again; true when it is locked afterwards.
  static bool lockDefaultCollection();

 private:
  TemporaryDirectory home_;
  pid_t session_ = -1;
  int keepAlive_ = -1;  // the session ends when this pipe closes
  std::string unavailableReason_;
};

// Where no service could start, for the calling test to return: a missing keyring skips it on a
// bare machine and fails it under CI, while a build that cannot follow GLib's threads
// (ThreadSanitizer) skips it everywhere.
void withoutSecretService(const std::string& reason);

}  // namespace platform::test
