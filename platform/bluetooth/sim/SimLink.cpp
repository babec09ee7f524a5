/*
 * Keeps a link's open flag and its posting to the run loop under one mutex, so a report is either
 * posted ahead of the disconnect or not at all.
 */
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

void SimLink::postWhileOpen(Task task) {
  std::lock_guard lock(mutex_);
  if (open_) {
    loop_.post(std::move(task));
  }
}

void SimLink::scheduleWhileOpen(Duration delay, Task task) {
  std::lock_guard lock(mutex_);
  if (open_) {
    loop_.schedule(delay, std::move(task), this);
  }
}

void SimLink::close(std::optional<NSError> error) {
  {
    std::lock_guard lock(mutex_);
    if (!open_) {
      return;
    }
    open_ = false;
    // Drops the delayed reports, which were scheduled with this as owner; those from postWhileOpen
    // carry no owner.
    loop_.cancelAll(this);
    loop_.post([client = client_, identifier = identifier_, error = std::move(error)] {
      if (auto c = client.lock()) {
        c->backendDidDisconnect(identifier, error);
      }
    });
  }
  // Runs with the mutex released, so the handler can call isOpen() without deadlock.
  if (onClosed_) {
    onClosed_(*this);
  }
}

}  // namespace platform
