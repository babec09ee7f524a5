#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ByteData.h"
#include "platform/store/Export.h"
#include "platform/store/SecretStoreSettings.h"

namespace platform {

// The keychain stand-in: small secret items by key. Text items are stored as their UTF-8 bytes
// under the same keys as data items. Each operation opens its own handle on the backing store,
// so a store object holds no connection between calls.
//
// A key is 1 to kMaxKeyBytes bytes of UTF-8 without NUL; operations on any other key fail.
class PLATFORM_STORE_EXPORT SecretStore {
 public:
  static constexpr std::size_t kMaxKeyBytes = 80;

  virtual ~SecretStore() = default;

  // Absent when there is no item (or it cannot be read).
  std::optional<ByteData> getData(const std::string& key);
  bool setData(const std::string& key, const ByteData& value);
  // True when no item is left under the key, also when there was none.
  bool remove(const std::string& key);

  // Absent also when the item is not valid UTF-8.
  std::optional<std::string> getString(const std::string& key);
  bool setString(const std::string& key, const std::string& value);

  static bool isValidKey(const std::string& key);

  // The settings that open() uses; the app sets them at start.
  static SecretStoreSettings settings();
  static void setSettings(SecretStoreSettings settings);

  static std::unique_ptr<SecretStore> open();
  static std::unique_ptr<SecretStore> open(const SecretStoreSettings& settings);

 protected:
  // Backends see valid keys only.
  virtual std::optional<ByteData> readItem(const std::string& key) = 0;
  virtual bool writeItem(const std::string& key, const ByteData& value) = 0;
  virtual bool removeItem(const std::string& key) = 0;
};

}  // namespace platform
