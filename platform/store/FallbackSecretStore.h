#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/store/Export.h"
#include "platform/store/SecretStore.h"

namespace platform {

// Items in a chosen store, with a second store that an earlier choice may have left items in:
// an item the chosen store lacks is read from the other. Writes go to the chosen store only and
// then take the other's copy away, so an item never lives in two places; where that copy cannot
// be taken away, the log says so. A removal clears both.
class PLATFORM_STORE_EXPORT FallbackSecretStore final : public SecretStore {
 public:
  // `chosenName` and `otherName` name the two in log lines.
  FallbackSecretStore(std::unique_ptr<SecretStore> chosen, std::string chosenName,
                      std::unique_ptr<SecretStore> other, std::string otherName);

 private:
  std::optional<ByteData> readItem(const std::string& key) override;
  bool writeItem(const std::string& key, const ByteData& value) override;
  bool removeItem(const std::string& key) override;

  std::unique_ptr<SecretStore> chosen_;
  std::string chosenName_;
  std::unique_ptr<SecretStore> other_;
  std::string otherName_;
};

}  // namespace platform
