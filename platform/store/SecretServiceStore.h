#pragma once

#include <string>

#include "platform/store/SecretStore.h"

namespace platform {

// Items in the desktop's Secret Service (through libsecret), in its default collection, each
// found by two attributes: the app's service name and the key.
class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(std::string service);

  // True when a Secret Service answers on the session bus.
  static bool isAvailable();

 private:
  std::optional<ByteData> readItem(const std::string& key) override;
  bool writeItem(const std::string& key, const ByteData& value) override;
  bool removeItem(const std::string& key) override;

  std::string service_;
};

}  // namespace platform
