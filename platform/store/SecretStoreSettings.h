#pragma once

#include <filesystem>
#include <string>

#include "platform/store/Export.h"

namespace platform {

// Where the secret store keeps its items.
struct PLATFORM_STORE_EXPORT SecretStoreSettings {
  enum class Backend {
    automatic,      // the Secret Service when one on the session bus can store, else files
    secretService,  // the desktop's Secret Service (gnome-keyring, KWallet ...)
    file,           // private files in `directory`
    memory,         // the process's memory, for tests
  };

  Backend backend = Backend::automatic;
  // The file backend's folder; empty means "dajo/keychain" in the user's XDG data folder.
  std::filesystem::path directory;
  // Keeps this app's Secret Service items apart from other apps' items.
  std::string service = "dajo";
};

}  // namespace platform
