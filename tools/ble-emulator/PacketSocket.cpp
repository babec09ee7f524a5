/*
 * Carries whole messages between a connected socket and its handlers. send() tries to write at
 * once and leaves in out_ what finds no room; wait() then asks for POLLOUT, and dispatch() goes on
 * from the front of the queue. Reading comes second: one message per dispatch, and only when
 * flush() sent nothing. After close(), a finished queue or the peer's end, fd_ is empty, the
 * socket has left the run loop and send() does nothing.
 */
#include "tools/ble-emulator/PacketSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace bleemu {

namespace {

// Larger than any management packet or ATT PDU.
constexpr std::size_t kLargestMessage = 4096;

// EINTR counts as well: the call is simply tried again on a later dispatch.
bool wouldBlock() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

}  // namespace

PacketSocket::PacketSocket(platform::RunLoop& loop, platform::FileDescriptor socket)
    : loop_(loop), fd_(std::move(socket)) {
  loop_.addSource(*this);
}

PacketSocket::~PacketSocket() {
  loop_.removeSource(*this);
}

void PacketSocket::send(const platform::ByteData& message) {
  if (!fd_) {
    return;
  }
  out_.push_back(message);
  flush();
}

void PacketSocket::close() {
  loop_.removeSource(*this);
  fd_ = platform::FileDescriptor();
  out_.clear();
}

void PacketSocket::finish() {
  // Set first, so flush() closes the socket when the last message leaves later.
  finishing_ = true;
  if (out_.empty()) {
    close();
  }
}

bool PacketSocket::flush() {
  bool sent = false;
  while (fd_ && !out_.empty()) {
    const auto& message = out_.front();
    if (::send(fd_.get(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
      if (!wouldBlock()) {
        out_.clear();  // the peer is gone; the read side reports it
        if (finishing_) {
          close();
        }
      }
      return sent;
    }
    // Popped after the send succeeded, so a message that found no room keeps its place.
    out_.pop_front();
    sent = true;
  }
  if (finishing_ && out_.empty()) {
    close();
  }
  return sent;
}

bool PacketSocket::dispatch() {
  if (!fd_) {
    return false;
  }
  if (flush()) {
    return true;
  }
  // canRead can have changed since wait(), so it is asked again.
  if (finishing_ || (handlers_.canRead && !handlers_.canRead())) {
    return false;
  }
  return readOne();
}

platform::RunLoop::Source::Wait PacketSocket::wait() const {
  short events = out_.empty() ? 0 : POLLOUT;
  if (!finishing_ && (!handlers_.canRead || handlers_.canRead())) {
    events |= POLLIN;
  }
  // Not polled at all while nothing is wanted: a hang-up would wake the loop without end.
  return {fd_ && events != 0 ? fd_.get() : -1, events, std::nullopt};
}

bool PacketSocket::readOne() {
  std::array<std::uint8_t, kLargestMessage> buffer{};
  iovec part{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd_.get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n < 0 && wouldBlock()) {
    return false;
  }
  if (n <= 0) {
    // Closed before the handler runs, so isOpen() is already false there.
    close();
    if (handlers_.closed) {
      handlers_.closed();  // may destroy us: nothing after this
    }
    return false;
  }
  platform::FileDescriptor passed;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      // Owned from here on, so it does not leak when no packet handler takes it.
      passed = platform::FileDescriptor(fd);
    }
  }
  if (handlers_.packet) {
    handlers_.packet(platform::ByteData(buffer.begin(), buffer.begin() + n), std::move(passed));
  }
  return true;
}

}  // namespace bleemu
