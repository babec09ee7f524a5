#include "platform/store/FileSecretStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/foundation/FailureLog.h"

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

// At most `limit` + 1 bytes, so an item over the limit shows without reading all of it.
std::optional<ByteData> readAtMost(int fd, std::size_t limit) {
  ByteData bytes;
  std::uint8_t buffer[4096];
  while (bytes.size() <= limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - bytes.size());
    const ssize_t n = read(fd, buffer, wanted);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return std::nullopt;
    }
    if (n == 0) {
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// Why an open item file is not to be trusted; empty when it is a private file of ours. Like ssh
// with a key file that others could read or write, such an item is ignored, never repaired:
// what it holds may be someone else's.
std::string distrust(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) {
    return "is not a regular file";
  }
  if (info.st_uid != geteuid()) {
    return "belongs to user " + std::to_string(info.st_uid);
  }
  if ((info.st_mode & 077) != 0) {
    return "has mode " + octal(info.st_mode & 07777) + ", open to other users";
  }
  if (static_cast<std::uintmax_t>(info.st_size) > FileSecretStore::kMaxItemBytes) {
    return "is larger than " + std::to_string(FileSecretStore::kMaxItemBytes) + " bytes";
  }
  return {};
}

void logItem(const std::string& key, const std::string& problem) {
  logFailure("secret store item \"" + key + "\" " + problem + "; taken as absent");
}

// Once an item is renamed into place (or removed) the change is made and readers see it; a
// failed flush of the folder only means it may not survive a power loss. That is said, not
// reported as a failed save, and not retried: after a writeback error Linux reports it once,
// and a second fsync can succeed although nothing more reached the disk.
void flushFolder(int folder, const std::filesystem::path& directory, const std::string& change) {
  if (fsync(folder) != 0) {
    const int error = errno;
    logFailure("secret store folder " + directory.string() + " could not be flushed after " +
               change + " (" + std::strerror(error) + "); the change may not survive a power loss");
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
  const mode_t mode = info.st_mode & 07777;
  if (mode != kFolderMode) {
    // The folder is ours, so closing it again loses nothing, and nothing that others may have
    // put in it while it was open is trusted: every item is checked on its own when read.
    if (fchmod(folder.get(), kFolderMode) != 0) {
      return {};
    }
    if ((mode & 077) != 0) {
      logFailure("secret store folder " + directory_.string() + " had mode " + octal(mode) +
                 ", open to other users; set back to " + octal(kFolderMode));
    }
  }
  return folder;
}

// Readers take no lock: an item file is only ever replaced whole by a rename.
std::optional<ByteData> FileSecretStore::readItem(const std::string& key) {
  const FileDescriptor folder = openFolder(false);
  if (!folder) {
    return std::nullopt;
  }
  // Without blocking, so a FIFO in an item's place cannot hold the reader, and without
  // following a link, so an item is never read from somewhere else.
  const FileDescriptor item(openat(folder.get(), fileNameForKey(key).c_str(),
                                   O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!item) {
    const int error = errno;
    if (error == ELOOP) {
      logItem(key, "is a symbolic link");
    } else if (error != ENOENT) {
      logItem(key, std::string("cannot be opened (") + std::strerror(error) + ")");
    }
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(item.get(), &info) != 0) {
    const int error = errno;
    logItem(key, std::string("cannot be examined (") + std::strerror(error) + ")");
    return std::nullopt;
  }
  if (const std::string problem = distrust(info); !problem.empty()) {
    logItem(key, problem);
    return std::nullopt;
  }
  auto bytes = readAtMost(item.get(), kMaxItemBytes);
  if (!bytes) {
    const int error = errno;
    logItem(key, std::string("cannot be read (") + std::strerror(error) + ")");
    return std::nullopt;
  }
  if (bytes->size() > kMaxItemBytes) {
    logItem(key, "is larger than " + std::to_string(kMaxItemBytes) + " bytes");
    return std::nullopt;
  }
  return bytes;
}

bool FileSecretStore::writeItem(const std::string& key, const ByteData& value) {
  if (value.size() > kMaxItemBytes) {
    logFailure("secret store item \"" + key + "\" not saved: larger than " +
               std::to_string(kMaxItemBytes) + " bytes");
    return false;
  }
  const FileDescriptor folder = openFolder(true);
  if (!folder) {
    return false;
  }
  const WriterLock lock(folder.get());
  if (!lock) {
    return false;
  }
  const std::string name = fileNameForKey(key);
  // Under the lock no other writer is using the temporary name. One left by a crash, or put
  // there by someone else while the folder was open, goes first: the item is only ever written
  // into a new file of our own.
  const std::string temporary = name + kTemporarySuffix;
  unlinkat(folder.get(), temporary.c_str(), 0);
  FileDescriptor file(openat(folder.get(), temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!file) {
    return false;
  }
  const bool written = fchmod(file.get(), kFileMode) == 0 && writeAll(file.get(), value) &&
                       fsync(file.get()) == 0 && file.close();
  if (!written || renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
    unlinkat(folder.get(), temporary.c_str(), 0);
    return false;
  }
  flushFolder(folder.get(), directory_, "saving \"" + key + "\"");
  return true;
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
  flushFolder(folder.get(), directory_, "removing \"" + key + "\"");
  return true;
}

}  // namespace platform
