// A damaged secret-store item: the file of the signed-in user holding any bytes, read through the
// file store as data and as text, then as the stored user.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "DajoBase/DajoLog.h"
#include "DajoBase/Global.h"
#include "DajoBase/Models/DecodingError.h"
#include "DajoBase/Models/MHLoginUser.h"
#include "platform/store/FileSecretStore.h"
#include "platform/store/SecretStore.h"

namespace {

// The store's folder, made once per process and removed at exit.
class ItemFolder {
 public:
  ItemFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-store-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ItemFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ItemFolder(const ItemFolder&) = delete;
  ItemFolder& operator=(const ItemFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const ItemFolder& folder() {
  static const ItemFolder instance;
  return instance;
}

// nlohmann's strict UTF-8 check, independent of the store's own.
bool isUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

bool decodesAsUser(const platform::ByteData& bytes) {
  try {
    dajo::MHLoginUser::fromJsonData(bytes);
    return true;
  } catch (const dajo::DecodingError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A stored user that does not decode is logged; the run need not show it.
  dajo::dajolog().set_level(spdlog::level::off);
  platform::SecretStore::setSettings(
      {.backend = platform::SecretStoreSettings::Backend::file, .directory = folder().path()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string key = dajo::Global::kCurrentUserKey;
  const std::string item(reinterpret_cast<const char*>(data), size);
  {
    // A new file each time: truncating one in place makes ext4 write it out on close.
    const auto path = folder().path() / platform::FileSecretStore::fileNameForKey(key);
    std::filesystem::remove(path);
    std::ofstream file(path, std::ios::binary);
    file << item;
    if (!file.flush())
      __builtin_trap();
    // Private, as the store makes its items: one that others may read is not taken as an item.
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  const auto store = platform::SecretStore::open();
  const auto bytes = store->getData(key);
  if (!bytes || *bytes != platform::ByteData(data, data + size))
    __builtin_trap();
  const auto text = store->getString(key);
  if (text.has_value() != isUtf8(item) || (text && *text != item))
    __builtin_trap();

  // Nothing escapes: a user, or none when the item does not decode, made the current one.
  const auto user = dajo::Global::readUser();
  if ((user != nullptr) != decodesAsUser(*bytes) || dajo::Global::currentUser() != user)
    __builtin_trap();
  return 0;
}
