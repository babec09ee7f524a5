/*
 * Queues the writes to one characteristic and sends them from the loop, as calls or as packets on
 * a socket. write() adds to the queue and posts a flush; flush() takes writes from next() until
 * the one at the head has to wait. Whatever ends a wait, such as a reply, the arrival of the
 * socket, room in it or its loss, calls flush() again. The channel must be owned by a shared_ptr,
 * because its callbacks hold weak references and do nothing once it is gone.
 */
#include "platform/bluetooth/bluez/BluezWriteChannel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform {

BluezWriteChannel::BluezWriteChannel(RunLoop& loop, WriteCall call, Done written,
                                     std::function<void()> ready)
    : loop_(loop), call_(std::move(call)), written_(std::move(written)), ready_(std::move(ready)) {}

BluezWriteChannel::~BluezWriteChannel() {
  // The channel is a loop source just while it holds a socket, so there is nothing to remove
  // without one.
  if (socket_) {
    loop_.removeSource(*this);
  }
}

void BluezWriteChannel::write(ByteData data, CBCharacteristicWriteType type) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(data), type});
  }
  // Sent from the loop, in order with the other requests of the backend.
  loop_.post([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->flush();
    }
  });
}

// This is advice to the writer: write() itself does not refuse data when the queue is full, so the
// queue can grow past kQueueSlots.
bool BluezWriteChannel::canSend() const {
  std::lock_guard lock(mutex_);
  return queue_.size() < kQueueSlots;
}

void BluezWriteChannel::awaitSocket() {
  awaitingSocket_ = true;
}

void BluezWriteChannel::setSocket(FileDescriptor socket) {
  awaitingSocket_ = false;
  if (socket) {
    // A socket that replaces another keeps the existing registration, so the source is not added
    // twice.
    if (!socket_) {
      loop_.addSource(*this);
    }
    socket_ = std::move(socket);
    blocked_ = false;
  }
  // Needed without a socket too: the writes held since awaitSocket() now leave as calls.
  flush();
}

std::optional<BluezWriteChannel::Write> BluezWriteChannel::next() {
  std::lock_guard lock(mutex_);
  if (queue_.empty() || awaitingSocket_ || requestInFlight_) {
    return std::nullopt;
  }
  const bool command = queue_.front().type == CBCharacteristicWriteType::withoutResponse;
  // With a socket, a command waits only while the socket is blocked; without one, while four calls
  // are unanswered. A waiting command also holds back the requests behind it, which keeps the
  // order.
  if (command && (socket_ ? blocked_ : commandsInFlight_ >= kQueueSlots)) {
    return std::nullopt;
  }
  Write write = std::move(queue_.front());
  queue_.pop_front();
  return write;
}

void BluezWriteChannel::flush() {
  while (auto write = next()) {
    bool wasFull = false;
    {
      std::lock_guard lock(mutex_);
      // The write is already off the queue, so this is true when it went from 4 to 3. Going from 5
      // to 4 reports nothing, as canSend() is still false then.
      wasFull = queue_.size() + 1 == kQueueSlots;
    }
    if (write->type == CBCharacteristicWriteType::withResponse) {
      // The calls before it are on the bus already, and the daemon takes them in order.
      requestInFlight_ = true;
      call_(write->data, write->type, [weak = weak_from_this()](const auto& error) {
        if (auto self = weak.lock()) {
          self->requestInFlight_ = false;
          self->written_(error);
          self->flush();
        }
      });
    } else if (socket_) {
      if (!sendOnSocket(*write)) {
        std::lock_guard lock(mutex_);
        // Back to the front, so that it is still the next to leave.
        queue_.push_front(std::move(*write));
        continue;  // blocked: next() waits for POLLOUT; gone: the rest go as calls
      }
    } else {
      ++commandsInFlight_;
      call_(write->data, write->type, [weak = weak_from_this()](const auto&) {
        if (auto self = weak.lock()) {
          --self->commandsInFlight_;
          self->flush();
        }
      });
    }
    if (wasFull) {
      // Posted, so that ready_ does not run inside this loop, where it could write or flush again.
      loop_.post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
          self->ready_();
        }
      });
    }
  }
}

bool BluezWriteChannel::sendOnSocket(Write& write) {
  while (true) {
    const ssize_t n =
        ::send(socket_.get(), write.data.data(), write.data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      blocked_ = true;
      return false;
    }
    if (errno != EINTR) {
      // The link behind the socket is gone; the daemon takes calls again until it says so.
      dropSocket();
      return false;
    }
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
  // With no events asked for, poll still reports a lost peer. POLLOUT is asked for only while
  // blocked, since a writable socket would otherwise wake the loop without end.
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
