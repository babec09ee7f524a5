/*
 * Each operation holds the table's mutex for its whole body, so stores that share a table can be
 * used from different threads, and a read returns its copy of the bytes before another writer can
 * change them.
 */
#include "platform/store/MemorySecretStore.h"

#include <utility>

namespace platform {

std::shared_ptr<MemorySecretStore::Table> MemorySecretStore::processTable() {
  static const auto table = std::make_shared<Table>();
  return table;
}

MemorySecretStore::MemorySecretStore(std::shared_ptr<Table> table) : table_(std::move(table)) {}

std::optional<ByteData> MemorySecretStore::readItem(const std::string& key) {
  std::lock_guard lock(table_->mutex);
  const auto it = table_->items.find(key);
  if (it == table_->items.end()) {
    return std::nullopt;
  }
  return it->second;
}

bool MemorySecretStore::writeItem(const std::string& key, const ByteData& value) {
  std::lock_guard lock(table_->mutex);
  table_->items[key] = value;
  return true;
}

bool MemorySecretStore::removeItem(const std::string& key) {
  std::lock_guard lock(table_->mutex);
  // Erasing a key that is not there does nothing, which still leaves no item under it.
  table_->items.erase(key);
  return true;
}

}  // namespace platform
