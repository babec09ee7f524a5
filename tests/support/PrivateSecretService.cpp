#include "tests/support/PrivateSecretService.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <vector>

#include "tests/support/Counterpart.h"

extern char** environ;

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

std::vector<std::string> sessionEnvironment(const std::filesystem::path& home) {
  const std::vector<std::pair<std::string, std::string>> overrides = {
      {"HOME", home.string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_RUNTIME_DIR", (home / "run").string()},
      {"DAJO_TEST_KEYRING_PASSWORD", "test-keyring-password"},
  };
  // Without a display the keyring's prompter cannot start, so a prompt is dismissed at once.
  const std::string dropped[] = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                                 "WAYLAND_SOCKET"};
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string item = *entry;
    const std::string name = item.substr(0, item.find('='));
    bool replaced = std::find(std::begin(dropped), std::end(dropped), name) != std::end(dropped);
    for (const auto& [key, value] : overrides) {
      replaced = replaced || name == key;
    }
    if (!replaced) {
      result.push_back(item);
    }
  }
  for (const auto& [key, value] : overrides) {
    result.emplace_back(key).append("=").append(value);
  }
  return result;
}

constexpr bool builtWithThreadSanitizer() {
#if defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace

PrivateSecretService::PrivateSecretService(Keyring keyring) {
  if (builtWithThreadSanitizer()) {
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

  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
    unavailableReason_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> environment = sessionEnvironment(home_.path());
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (auto& item : environment) {
    envp.push_back(item.data());
  }
  envp.push_back(nullptr);
  std::string program = "dbus-run-session";
  std::string separator = "--";
  std::string shell = "sh";
  std::string dashC = "-c";
  std::string script = keyring == Keyring::withoutDefaultCollection ? kPasswordlessSessionScript
                                                                    : kUnlockedSessionScript;
  char* argv[] = {program.data(), separator.data(), shell.data(),
                  dashC.data(),   script.data(),    nullptr};
  const int spawned =
      posix_spawnp(&session_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  keepAlive_ = input[1];
  if (spawned != 0) {
    session_ = -1;
    close(output[0]);
    unavailableReason_ = "dbus-run-session could not be started";
    return;
  }

  std::string address;
  char c;
  while (read(output[0], &c, 1) == 1 && c != '\n') {
    address += c;
  }
  close(output[0]);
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
  if (keepAlive_ >= 0) {
    close(keepAlive_);
  }
  if (session_ > 0) {
    int status = 0;
    waitpid(session_, &status, 0);
  }
}

void withoutSecretService(const std::string& reason) {
  if (builtWithThreadSanitizer()) {
    GTEST_SKIP() << reason;
  }
  testing_support::missingCounterpart(reason);
}

}  // namespace platform::test
