#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/FileDescriptor.h"
#include "platform/store/Export.h"
#include "platform/store/SecretStore.h"

namespace platform {

// Items as private files in one folder, for machines without a Secret Service. The folder is
// 0700 (set back when found otherwise, with a log line when it was open to other users) and the
// files 0600. An item is written to a new temporary file in the same folder, flushed, renamed
// over the old one and the folder flushed, so a crash at any moment leaves the old or the new
// item whole. Writers in different processes take turns on a lock file.
//
// An item file is used only when it is a regular file of ours that no one else may read or
// write, of at most kMaxItemBytes; any other is logged and taken as absent.
class PLATFORM_STORE_EXPORT FileSecretStore final : public SecretStore {
 public:
  static constexpr std::size_t kMaxItemBytes = std::size_t{1} << 20;

  explicit FileSecretStore(std::filesystem::path directory);

  // "<service>/keychain" in $XDG_DATA_HOME, or in ~/.local/share when that is unset; absent
  // when there is no home folder to start from.
  static std::optional<std::filesystem::path> defaultDirectory(const std::string& service);

  // The key as a file name: bytes other than letters, digits, '_' and '-' become %XX, so a key
  // never names a path outside the folder nor one of the store's own files.
  static std::string fileNameForKey(const std::string& key);

 private:
  std::optional<ByteData> readItem(const std::string& key) override;
  bool writeItem(const std::string& key, const ByteData& value) override;
  bool removeItem(const std::string& key) override;

  // The folder, checked to be a directory of ours and made private; created when asked.
  FileDescriptor openFolder(bool create) const;

  std::filesystem::path directory_;
};

}  // namespace platform
