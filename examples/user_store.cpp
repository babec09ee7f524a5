// Keep the signed-in user and the device identifier across launches, and restore them at the
// next start. Run it twice: the first run signs in and stores, the second restores.
//   user_store [FOLDER]
// With a folder, the items are kept as private files there; without one, the store chooses:
// the desktop's Secret Service when one answers, else private files in
// $XDG_DATA_HOME/dajo/keychain (~/.local/share/dajo/keychain).
#include <cstdio>
#include <nlohmann/json.hpp>

#include "DajoBase/Global.h"
#include "platform/store/SecretStore.h"

// What the server answers to a sign-in.
constexpr const char* kLoginAnswer = R"({"user_id": 42, "name": "Wang", "token": "tok-42",
  "token_expiretime": 3600, "is_active": 1, "date_join": 1600000000000,
  "date_lastlogin": 1700000000000, "email": "w@example.com", "type": 2, "role": 3})";

int main(int argc, char** argv) {
  if (argc > 1) {
    // Before the first store operation: every operation opens the store anew with these.
    platform::SecretStore::setSettings(
        {.backend = platform::SecretStoreSettings::Backend::file, .directory = argv[1]});
  }

  // Call readUser() at start: until then currentUser() is empty and isLogined() false.
  if (auto user = dajo::Global::readUser()) {
    std::printf("restored user %lld %s\n", static_cast<long long>(user->userId()),
                user->userName().value_or("").c_str());
  } else {
    auto signedIn = dajo::MHLoginUser::userFromJson(nlohmann::json::parse(kLoginAnswer));
    if (!dajo::Global::saveUser(signedIn)) {  // failures are also logged through dajolog
      std::puts("the user could not be stored");
      return 1;
    }
    std::printf("signed in and stored user %lld %s\n", static_cast<long long>(signedIn->userId()),
                signedIn->userName().value_or("").c_str());
  }
  std::printf("logged in: %s\n", dajo::Global::isLogined() ? "yes" : "no");
  // Made and stored on first use, the same on every later launch.
  std::printf("device id %s\n", dajo::Global::saveUUIDToKeyChain().c_str());
  return 0;
}
