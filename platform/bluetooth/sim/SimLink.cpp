#include "platform/bluetooth/sim/SimLink.h"

namespace platform {

SimLink::SimLink(RunLoop& loop, std::weak_ptr<CBBackendClient> client, std::string identifier,
                 ClosedHandler onClosed)
    : loop_(loop),
      client_(std::move(client)),
      identifier_(std::move(identifier)),
      onClosed_(std::move(onClosed)) {}

SimLink::~SimLink() {
  loop_.cancelAll(this);
}

bool SimLink::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void SimLink::report(Duration delay, Report report) {
  std::lock_guard lock(mutex_);
  if (!open_) {
    return;
  }
  if (delay <= Duration::zero()) {
    // Posted under the lock, so it stays ahead of a disconnect report posted by close().
    loop_.post([client = client_, identifier = identifier_, report = std::move(report)] {
      if (auto c = client.lock()) {
        report(*c, identifier);
      }
    });
    return;
  }
  loop_.schedule(
      delay,
      [weak = weak_from_this(), report = std::move(report)] {
        auto self = weak.lock();
        if (!self || !self->isOpen()) {
          return;
        }
        if (auto c = self->client_.lock()) {
          report(*c, self->identifier_);
        }
      },
      this);
}

void SimLink::close(std::optional<NSError> error) {
  {
    std::lock_guard lock(mutex_);
    if (!open_) {
      return;
    }
    open_ = false;
    loop_.cancelAll(this);
    loop_.post([client = client_, identifier = identifier_, error = std::move(error)] {
      if (auto c = client.lock()) {
        c->backendDidDisconnect(identifier, error);
      }
    });
  }
  if (onClosed_) {
    onClosed_(*this);
  }
}

}  // namespace platform
