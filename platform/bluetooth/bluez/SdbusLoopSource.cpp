/*
 * Lets a run loop drive a D-Bus connection: wait() tells the loop what sd-bus is waiting for, and
 * dispatch() processes what has arrived.
 */
#include "platform/bluetooth/bluez/SdbusLoopSource.h"

#include <chrono>

namespace platform {

SdbusLoopSource::SdbusLoopSource(RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection,
                                 Broken broken)
    : loop_(loop), connection_(std::move(connection)), broken_(std::move(broken)) {
  loop_.addSource(*this);
}

SdbusLoopSource::~SdbusLoopSource() {
  loop_.removeSource(*this);
}

bool SdbusLoopSource::dispatch() {
  try {
    return connection_->processPendingRequest();
  } catch (const sdbus::Error& e) {
    if (broken_) {
      broken_(e);
    }
    return false;
  }
}

RunLoop::Source::Wait SdbusLoopSource::wait() const {
  const auto data = connection_->getEventLoopPollData();
  Wait wait{data.fd, data.events, std::nullopt};
  // A negative timeout means sd-bus has no deadline, so the wait gets none; 0 is kept and asks for
  // no delay.
  if (const int ms = data.getPollTimeout(); ms >= 0) {
    wait.timeout = std::chrono::milliseconds(ms);
  }
  return wait;
}

}  // namespace platform
