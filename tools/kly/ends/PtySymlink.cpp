#include "tools/kly/ends/PtySymlink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace kly::tool {

namespace {

constexpr const char* ptyFolder = "/dev/pts/";

// The target of the symbolic link at `path`; empty when it is none.
std::optional<std::string> linkTarget(const std::string& path) {
  char target[4096];
  const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
  if (size < 0 || static_cast<std::size_t>(size) == sizeof target) {
    return std::nullopt;
  }
  return std::string(target, static_cast<std::size_t>(size));
}

std::string error(const std::string& path, const std::string& why) {
  return "--link " + path + ": " + why;
}

platform::FileDescriptor openTerminal(const std::string& path) {
  return platform::FileDescriptor(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

// Whether a running kly serves the terminal at `path`: each holds a lock on its own while its
// link stands. A terminal that cannot be opened to look counts as served.
bool servedByKly(const std::string& path) {
  const auto terminal = openTerminal(path);
  return !terminal || ::flock(terminal.get(), LOCK_EX | LOCK_NB) != 0;
}

// Why `path`, which exists, may not be replaced by a link to `own`; empty when it is a stale
// link of ours.
std::string whyNotReplaced(const std::string& path, const std::string& own) {
  const auto target = linkTarget(path);
  if (!target) {
    return "exists and is not a symbolic link; not replaced";
  }
  if (!target->starts_with(ptyFolder)) {
    return "is a symbolic link to " + *target + ", not to a pseudo-terminal; not replaced";
  }
  // Stale when its kly is gone: the terminal is gone too, or the system has given it out again
  // (to this kly, or to any program that is no kly serving a link).
  struct stat info {};
  if (*target != own && ::stat(target->c_str(), &info) == 0 && servedByKly(*target)) {
    return "is a link to " + *target + ", the pseudo-terminal of a running kly; not replaced";
  }
  return "";
}

}  // namespace

PtySymlink::PtySymlink(std::string path, std::string target)
    : path_(std::move(path)), target_(std::move(target)), lock_(openTerminal(target_)) {
  if (lock_) {
    ::flock(lock_.get(), LOCK_EX | LOCK_NB);
  }
  if (::symlink(target_.c_str(), path_.c_str()) == 0) {
    return;
  }
  if (errno != EEXIST) {
    throw std::runtime_error(error(path_, std::strerror(errno)));
  }
  if (const auto why = whyNotReplaced(path_, target_); !why.empty()) {
    throw std::runtime_error(error(path_, why));
  }
  // Made aside and renamed over the stale link, so the path is never missing.
  const std::string aside = path_ + ".kly-" + std::to_string(::getpid());
  if (::symlink(target_.c_str(), aside.c_str()) != 0 ||
      ::rename(aside.c_str(), path_.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(aside.c_str());
    throw std::runtime_error(error(path_, why));
  }
}

PtySymlink::~PtySymlink() {
  // Only our own link: whatever someone has put there since stays.
  if (linkTarget(path_) == target_) {
    ::unlink(path_.c_str());
  }
}

}  // namespace kly::tool
