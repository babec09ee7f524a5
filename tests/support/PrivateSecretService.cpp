#include "tests/support/PrivateSecretService.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tests/support/Counterpart.h"
#include "tests/support/Sanitizers.h"

namespace platform::test {

namespace {

// Run inside the private session: start the keyring, report the bus address, then wait for
// the test to close standard input. With a password the daemon makes the login keyring, the
// default collection; without one, in a new home, it has none.
constexpr const char* kUnlockedSessionScript =
    "printf %s \"$DAJO_TEST_KEYRING_PASSWORD\" |"
    " gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1\n"
    "echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
    "exec cat >/dev/null\n";
constexpr const char* kPasswordlessSessionScript =
    "gnome-keyring-daemon --start --components=secrets >/dev/null </dev/null || exit 1\n"
    "echo \"$DBUS_SESSION_BUS_ADDRESS\"\n"
    "exec cat >/dev/null\n";

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    if (!folder.empty() && access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
      return true;
    }
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

// The session's own home, and no display: without one the keyring's prompter cannot start, so a
// prompt is dismissed at once.
testing_support::ChildProcess::Options sessionOptions(const std::filesystem::path& home) {
  testing_support::ChildProcess::Options options;
  options.logFile = "/dev/null";
  options.environment = {
      "HOME=" + home.string(),
      "XDG_DATA_HOME=" + (home / "data").string(),
      "XDG_CONFIG_HOME=" + (home / "config").string(),
      "XDG_CACHE_HOME=" + (home / "cache").string(),
      "XDG_RUNTIME_DIR=" + (home / "run").string(),
      "DAJO_TEST_KEYRING_PASSWORD=test-keyring-password",
  };
  options.unset = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
  return options;
}

// How long the keyring may take to start, and to end once its input is closed.
constexpr double kStartSeconds = 10;
constexpr double kEndSeconds = 5;

}  // namespace

PrivateSecretService::PrivateSecretService(Keyring keyring) {
  if (testing_support::builtWithThreadSanitizer()) {
    // libsecret talks to the bus from GLib's own threads, which are not instrumented.
    unavailableReason_ = "GLib is not built for ThreadSanitizer";
    return;
  }
  for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon"}) {
    if (!onPath(tool)) {
      unavailableReason_ = std::string(tool) + " is not installed";
      return;
    }
  }
  mkdir((home_.path() / "run").c_str(), 0700);

  const std::string script = keyring == Keyring::withoutDefaultCollection
                                 ? kPasswordlessSessionScript
                                 : kUnlockedSessionScript;
  try {
    // Its input stays open: the session ends when it closes.
    session_.emplace(std::vector<std::string>{"dbus-run-session", "--", "sh", "-c", script},
                     sessionOptions(home_.path()));
  } catch (const std::runtime_error&) {
    unavailableReason_ = "dbus-run-session could not be started";
    return;
  }
  const std::string address = session_->readLine(kStartSeconds).value_or("");
  if (address.empty()) {
    unavailableReason_ = "gnome-keyring-daemon did not start in a private D-Bus session";
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  // The bus goes away before this process ends; that must not end the process.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
  }
  if (keyring == Keyring::locked && !lockDefaultCollection()) {
    unavailableReason_ = "the keyring's default collection could not be locked";
  }
}

bool PrivateSecretService::lockDefaultCollection() {
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, nullptr);
  if (!service) {
    return false;
  }
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  bool locked = false;
  if (collection) {
    GList objects{};
    objects.data = collection;
    locked = secret_service_lock_sync(service, &objects, nullptr, nullptr, nullptr) == 1;
    g_object_unref(collection);
  }
  g_object_unref(service);
  return locked;
}

PrivateSecretService::~PrivateSecretService() {
  if (session_) {
    session_->closeInput();
    if (!session_->wait(kEndSeconds)) {
      session_->stop();
    }
  }
}

void withoutSecretService(const std::string& reason) {
  if (testing_support::builtWithThreadSanitizer()) {
    GTEST_SKIP() << reason;
  }
  testing_support::missingCounterpart(reason);
}

}  // namespace platform::test
