/*
 * Opens a path or takes descriptor 0, then classifies it once with fstat; the regular_ flag found
 * there decides whether a size and a path for rereading are offered. read() makes one successful
 * system call per request and tells three outcomes apart: bytes, the end, and nothing for now.
 */
#include "tools/kly/stream/FileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

namespace {

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  throw ToolFailure(ExitStatus::fileError, "cannot read " + name + ": " + why);
}

}  // namespace

FileSource::FileSource(const std::string& path)
    : path_(path), name_(path == "-" ? "standard input" : path), standardInput_(path == "-") {
  if (!standardInput_) {
    // Non-blocking, so that opening a FIFO does not wait for its writer; the description is
    // ours alone.
    file_ = platform::FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file_) {
      refuse(name_, std::strerror(errno));
    }
  }
  struct stat status {};
  if (::fstat(fd(), &status) != 0) {
    refuse(name_, std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    refuse(name_, "it is a directory");
  }
  if ((status.st_mode & S_IFMT) == S_IFSOCK && !standardInput_) {
    refuse(name_, "it is a socket");
  }
  regular_ = S_ISREG(status.st_mode);
  size_ = static_cast<std::uint64_t>(status.st_size);
}

ByteSource::Read FileSource::read(std::span<std::uint8_t> buffer) {
  while (true) {
    // The buffer must not be empty: a zero-length read can return 0 too, which would pass for the
    // end.
    const auto count = ::read(fd(), buffer.data(), buffer.size());
    if (count > 0) {
      return {static_cast<std::size_t>(count), false};
    }
    if (count == 0) {
      return {0, true};
    }
    if (errno == EINTR) {
      continue;
    }
    // No bytes yet on a non-blocking descriptor is not the end, so the flag stays false and the
    // caller can try again.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return {0, false};
    }
    refuse(name_, std::strerror(errno));
  }
}

// Standard input is excluded even when redirected from a regular file, because path_ is then just
// "-" and cannot be reopened.
std::optional<std::string> FileSource::rereadablePath() const {
  if (!regular_ || standardInput_) {
    return std::nullopt;
  }
  return path_;
}

std::optional<std::uint64_t> FileSource::size() const {
  if (!regular_) {
    return std::nullopt;
  }
  return size_;
}

}  // namespace kly::tool
