/*
 * Lets the run loop wait on a bus connection and process its requests, and ends the loop when that
 * processing throws a bus error.
 */
#include "tools/fake-bluez/BusSource.h"

#include <sdbus-c++/Error.h>

#include <cstdio>

namespace fakebluez {

BusSource::BusSource(platform::RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection)
    : loop_(loop), connection_(std::move(connection)) {
  loop_.addSource(*this);
}

BusSource::~BusSource() {
  // Members are destroyed after this body, so the loop drops the source while connection_ still
  // exists.
  loop_.removeSource(*this);
}

bool BusSource::dispatch() {
  try {
    return connection_->processPendingRequest();
  } catch (const sdbus::Error& e) {
    std::fprintf(stderr, "fake-bluez: the bus is gone (%s)\n", e.getMessage().c_str());
    loop_.stop();
    return false;
  }
}

platform::RunLoop::Source::Wait BusSource::wait() const {
  const auto data = connection_->getEventLoopPollData();
  Wait wait{data.fd, data.events, std::nullopt};
  // A negative value means no deadline, so the timeout stays empty; 0 is kept as an immediate one.
  if (const int ms = data.getPollTimeout(); ms >= 0) {
    wait.timeout = std::chrono::milliseconds(ms);
  }
  return wait;
}

}  // namespace fakebluez
