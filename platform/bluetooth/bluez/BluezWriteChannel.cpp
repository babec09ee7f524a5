#include "platform/bluetooth/bluez/BluezWriteChannel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform {

BluezWriteChannel::BluezWriteChannel(RunLoop& loop, CommandWrite commandWrite,
                                     std::function<void()> ready)
    : loop_(loop), commandWrite_(std::move(commandWrite)), ready_(std::move(ready)) {}

BluezWriteChannel::~BluezWriteChannel() {
  if (socket_) {
    loop_.removeSource(*this);
  }
}

void BluezWriteChannel::write(ByteData data) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(data));
    ++written_;
  }
  // Sent from the loop, in order with the other requests of the backend.
  loop_.post([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->flush();
    }
  });
}

void BluezWriteChannel::afterWritten(std::function<void()> then) {
  std::uint64_t target = 0;
  {
    std::lock_guard lock(mutex_);
    target = written_;
  }
  waiters_.emplace_back(target, std::move(then));
  releaseWaiters();
}

void BluezWriteChannel::releaseWaiters() {
  {
    std::lock_guard lock(mutex_);
    // What has left is all that was queued but what is still waiting.
    sent_ = written_ - queue_.size();
  }
  while (!waiters_.empty() && waiters_.front().first <= sent_) {
    loop_.post(std::move(waiters_.front().second));
    waiters_.pop_front();
  }
}

bool BluezWriteChannel::canSend() const {
  std::lock_guard lock(mutex_);
  return queue_.size() < kQueueSlots;
}

void BluezWriteChannel::setSocket(FileDescriptor socket) {
  if (!socket) {
    return;
  }
  if (!socket_) {
    loop_.addSource(*this);
  }
  socket_ = std::move(socket);
  blocked_ = false;
  flush();
}

void BluezWriteChannel::flush() {
  while (true) {
    ByteData packet;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() || (socket_ && blocked_) ||
          (!socket_ && commandsInFlight_ >= kQueueSlots)) {
        return;
      }
      packet = std::move(queue_.front());
      queue_.pop_front();
    }
    if (socket_) {
      const ssize_t n =
          ::send(socket_.get(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0) {
        const int error = errno;
        {
          std::lock_guard lock(mutex_);
          queue_.push_front(std::move(packet));
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
          blocked_ = true;
          return;
        }
        if (error != EINTR) {
          // The link behind the socket is gone; the daemon takes commands until it says so.
          dropSocket();
        }
        continue;
      }
    } else {
      ++commandsInFlight_;
      commandWrite_(packet, [weak = weak_from_this(), &loop = loop_] {
        // Later, never inside the call that sent it.
        loop.post([weak] {
          if (auto self = weak.lock()) {
            --self->commandsInFlight_;
            self->flush();
          }
        });
      });
    }
    sent();
  }
}

void BluezWriteChannel::sent() {
  bool wasFull = false;
  {
    std::lock_guard lock(mutex_);
    wasFull = queue_.size() + 1 == kQueueSlots;
  }
  releaseWaiters();
  if (wasFull) {
    loop_.post([weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        self->ready_();
      }
    });
  }
}

void BluezWriteChannel::dropSocket() {
  loop_.removeSource(*this);
  socket_ = FileDescriptor();
  blocked_ = false;
}

bool BluezWriteChannel::dispatch() {
  if (!socket_) {
    return false;
  }
  pollfd p{socket_.get(), static_cast<short>(blocked_ ? POLLOUT : 0), 0};
  if (::poll(&p, 1, 0) != 1) {
    return false;
  }
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    dropSocket();
    flush();
    return true;
  }
  if ((p.revents & POLLOUT) != 0 && blocked_) {
    blocked_ = false;
    flush();
    return true;
  }
  return false;
}

RunLoop::Source::Wait BluezWriteChannel::wait() const {
  // Hang-ups are reported whatever the events asked for.
  return {socket_.get(), static_cast<short>(blocked_ ? POLLOUT : 0), std::nullopt};
}

}  // namespace platform
