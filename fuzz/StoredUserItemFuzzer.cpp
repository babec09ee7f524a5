// A damaged secret-store item: the file of the signed-in user holding any bytes, read through the
// file store as data and as text, then as the stored user.
//
// The item file is created once and rewritten in place for every input, and the oracles below
// throw nothing, so an input costs the store's reads and one decode of the user.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "DajoBase/DajoLog.h"
#include "DajoBase/Global.h"
#include "DajoBase/Models/DecodingError.h"
#include "DajoBase/Models/MHLoginUser.h"
#include "fuzz/Utf8.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/store/FileSecretStore.h"
#include "platform/store/SecretStore.h"

namespace {

// The store's folder with the item file open for writing, made once per process and removed at
// exit.
class ItemFile {
 public:
  ItemFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-store-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    const auto name = platform::FileSecretStore::fileNameForKey(dajo::Global::kCurrentUserKey);
    file_ = platform::FileDescriptor(
        ::open((folder_ / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!file_)
      throw std::runtime_error("cannot create the item file");
  }
  ~ItemFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ItemFile(const ItemFile&) = delete;
  ItemFile& operator=(const ItemFile&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // Never truncated to zero first: ext4 writes a file out on close after that.
  bool hold(const std::uint8_t* data, std::size_t size) const {
    return pwrite(file_.get(), data, size, 0) == static_cast<ssize_t>(size) &&
           ftruncate(file_.get(), static_cast<off_t>(size)) == 0;
  }

 private:
  std::filesystem::path folder_;
  platform::FileDescriptor file_;
};

const ItemFile& item() {
  static const ItemFile instance;
  return instance;
}

bool decodesAsUser(const std::string& text) {
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded())
    return false;
  try {
    (void)dajo::MHLoginUser::fromJson(document);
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
      {.backend = platform::SecretStoreSettings::Backend::file, .directory = item().folder()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string key = dajo::Global::kCurrentUserKey;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!item().hold(data, size))
    __builtin_trap();

  const auto store = platform::SecretStore::open();
  const auto bytes = store->getData(key);
  if (!bytes || *bytes != platform::ByteData(data, data + size))
    __builtin_trap();
  const auto stored = store->getString(key);
  if (stored.has_value() != fuzzing::isUtf8(text) || (stored && *stored != text))
    __builtin_trap();

  // Nothing escapes: a user, or none when the item does not decode, made the current one.
  const auto user = dajo::Global::readUser();
  if ((user != nullptr) != decodesAsUser(text) || dajo::Global::currentUser() != user)
    __builtin_trap();
  return 0;
}
