#include "platform/store/FileSecretStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace platform {

namespace {

constexpr const char* kLockName = ".lock";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Holds the folder's lock file locked exclusively for the life of the object.
class WriterLock {
 public:
  explicit WriterLock(int folder)
      : fd_(openat(folder, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode)) {
    if (!fd_) {
      return;
    }
    int result;
    do {
      result = flock(fd_.get(), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    locked_ = result == 0;
  }

  explicit operator bool() const { return locked_; }

 private:
  FileDescriptor fd_;
  bool locked_ = false;
};

bool writeAll(int fd, const ByteData& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<ByteData> readAll(int fd) {
  ByteData bytes;
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return std::nullopt;
    }
    if (n == 0) {
      return bytes;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

std::optional<std::filesystem::path> homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return std::filesystem::path(home);
  }
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir && *entry->pw_dir == '/') {
    return std::filesystem::path(entry->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

FileSecretStore::FileSecretStore(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

std::optional<std::filesystem::path> FileSecretStore::defaultDirectory(const std::string& service) {
  std::filesystem::path data;
  // A relative XDG_DATA_HOME is invalid and ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = xdg;
  } else if (auto home = homeDirectory()) {
    data = *home / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return data / fileNameForKey(service) / "keychain";
}

std::string FileSecretStore::fileNameForKey(const std::string& key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
    if (plain) {
      name += c;
    } else {
      name += '%';
      name += kHex[byte >> 4];
      name += kHex[byte & 0xF];
    }
  }
  return name;
}

FileDescriptor FileSecretStore::openFolder(bool create) const {
  if (directory_.empty()) {
    return {};
  }
  if (create) {
    std::error_code ignored;
    std::filesystem::create_directories(directory_.parent_path(), ignored);
    if (mkdir(directory_.c_str(), kFolderMode) != 0 && errno != EEXIST) {
      return {};
    }
  }
  FileDescriptor folder(
      ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!folder || fstat(folder.get(), &info) != 0 || info.st_uid != geteuid()) {
    return {};
  }
  if ((info.st_mode & 07777) != kFolderMode && fchmod(folder.get(), kFolderMode) != 0) {
    return {};
  }
  return folder;
}

// Readers take no lock: an item file is only ever replaced whole by a rename.
std::optional<ByteData> FileSecretStore::readItem(const std::string& key) {
  const FileDescriptor folder = openFolder(false);
  if (!folder) {
    return std::nullopt;
  }
  const FileDescriptor item(
      openat(folder.get(), fileNameForKey(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!item || fstat(item.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return readAll(item.get());
}

bool FileSecretStore::writeItem(const std::string& key, const ByteData& value) {
  const FileDescriptor folder = openFolder(true);
  if (!folder) {
    return false;
  }
  const WriterLock lock(folder.get());
  if (!lock) {
    return false;
  }
  const std::string name = fileNameForKey(key);
  // Under the lock no other writer is using the temporary name; one left by a crash is reused.
  const std::string temporary = name + kTemporarySuffix;
  FileDescriptor file(openat(folder.get(), temporary.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!file) {
    return false;
  }
  const bool written = fchmod(file.get(), kFileMode) == 0 && writeAll(file.get(), value) &&
                       fsync(file.get()) == 0 && file.close();
  if (!written || renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
    unlinkat(folder.get(), temporary.c_str(), 0);
    return false;
  }
  return fsync(folder.get()) == 0;
}

bool FileSecretStore::removeItem(const std::string& key) {
  const FileDescriptor folder = openFolder(false);
  if (!folder) {
    // No folder means no item; a folder that is there but not usable is a failure.
    std::error_code error;
    return !directory_.empty() && std::filesystem::symlink_status(directory_, error).type() ==
                                      std::filesystem::file_type::not_found;
  }
  const WriterLock lock(folder.get());
  if (!lock) {
    return false;
  }
  if (unlinkat(folder.get(), fileNameForKey(key).c_str(), 0) != 0) {
    return errno == ENOENT;
  }
  return fsync(folder.get()) == 0;
}

}  // namespace platform
