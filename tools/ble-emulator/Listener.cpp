/*
 * Owns a listening Unix socket from construction to destruction and hands on the connections made
 * to it. The constructor makes the socket and joins the run loop, which waits on what wait() names
 * and calls dispatch() to accept one connection per call.
 */
#include "tools/ble-emulator/Listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace bleemu {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Listener::Listener(platform::RunLoop& loop, std::string path, Accepted accepted)
    : loop_(loop), path_(std::move(path)), accepted_(std::move(accepted)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 characters pass and 108
  // are refused.
  if (path_.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    fail(path_);
  }
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  fd_ =
      platform::FileDescriptor(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd_) {
    fail("socket");
  }
  ::unlink(path_.c_str());
  // Binding to a path that exists fails, hence the unlink before it.
  if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    fail(path_);
  }
  if (::listen(fd_.get(), 16) != 0) {
    fail(path_);
  }
  // Last, as a constructor that throws runs no destructor to leave the loop again.
  loop_.addSource(*this);
}

Listener::~Listener() {
  loop_.removeSource(*this);
  ::unlink(path_.c_str());
}

bool Listener::dispatch() {
  const int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  accepted_(platform::FileDescriptor(fd));
  return true;
}

platform::RunLoop::Source::Wait Listener::wait() const {
  return {fd_.get(), POLLIN, std::nullopt};
}

}  // namespace bleemu
