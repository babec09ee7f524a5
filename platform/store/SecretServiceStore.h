#pragma once

#include <optional>
#include <string>

#include "platform/store/Export.h"
#include "platform/store/SecretStore.h"

namespace platform {

// Items in the desktop's Secret Service (through libsecret), in its default collection, each
// found by two attributes: the app's service name and the key.
class PLATFORM_STORE_EXPORT SecretServiceStore final : public SecretStore {
 public:
  // Whether reading a locked item may ask the service to unlock it, which on a desktop prompts
  // for the keyring's password.
  enum class Unlocking { mayPrompt, never };

  explicit SecretServiceStore(std::string service, Unlocking unlocking = Unlocking::mayPrompt);

  // What the session's Secret Service can do for the store.
  enum class Readiness {
    notAnswering,         // none answers on the session bus
    noDefaultCollection,  // nowhere to store: no collection is the default one
    locked,               // the default collection is locked and could not be unlocked
    ready,
  };
  // Asks the service, and asks it once to unlock a locked default collection: a desktop shows
  // its password prompt, a session without a display cannot and stays locked.
  static Readiness readiness();

 private:
  std::optional<ByteData> readItem(const std::string& key) override;
  bool writeItem(const std::string& key, const ByteData& value) override;
  bool removeItem(const std::string& key) override;

  std::string service_;
  Unlocking unlocking_;
};

}  // namespace platform
