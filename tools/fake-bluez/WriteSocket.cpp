/*
 * Hands packets from a socket to a callback, one per dispatch, on the run loop the object joins
 * when constructed. End of file, or an error other than "nothing to read now" or an interrupted
 * call, takes the source off the loop and then reports the closing.
 */
#include "tools/fake-bluez/WriteSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

namespace fakebluez {

namespace {

// The buffer of sock_read: 512 bytes, the largest attribute value.
constexpr std::size_t kLargestPacket = 512;

}  // namespace

WriteSocket::WriteSocket(platform::RunLoop& loop, platform::FileDescriptor ours, Take take,
                         std::function<void()> closed)
    : loop_(loop), fd_(std::move(ours)), take_(std::move(take)), closed_(std::move(closed)) {
  loop_.addSource(*this);
}

WriteSocket::~WriteSocket() {
  if (fd_) {
    loop_.removeSource(*this);
  }
}

bool WriteSocket::dispatch() {
  return fd_ && readOne();
}

platform::RunLoop::Source::Wait WriteSocket::wait() const {
  return {fd_ ? fd_.get() : -1, POLLIN, std::nullopt};
}

bool WriteSocket::readOne() {
  std::array<std::uint8_t, kLargestPacket> buffer{};
  const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n > 0) {
    take_(platform::ByteData(buffer.begin(), buffer.begin() + n));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return false;
  }
  close();
  return false;
}

// The reset descriptor marks the source as removed already, so the destructor skips removeSource.
void WriteSocket::close() {
  loop_.removeSource(*this);
  fd_ = platform::FileDescriptor();
  closed_();
}

}  // namespace fakebluez
