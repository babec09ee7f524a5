#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/store/Export.h"
#include "platform/store/SecretStore.h"

namespace platform {

// Items kept in memory; every store opened on the same table sees the same items.
class PLATFORM_STORE_EXPORT MemorySecretStore final : public SecretStore {
 public:
  struct Table {
    std::mutex mutex;
    std::map<std::string, ByteData> items;
  };

  // The table shared by every memory store of the process.
  static std::shared_ptr<Table> processTable();

  explicit MemorySecretStore(std::shared_ptr<Table> table = processTable());

 private:
  std::optional<ByteData> readItem(const std::string& key) override;
  bool writeItem(const std::string& key, const ByteData& value) override;
  bool removeItem(const std::string& key) override;

  std::shared_ptr<Table> table_;
};

}  // namespace platform
