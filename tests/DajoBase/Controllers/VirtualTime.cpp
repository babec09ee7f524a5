#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/VirtualClock.h"

namespace {

// Installed before any test makes the main run loop, so overlay and transition timers run on
// virtual time.
const bool kVirtualTime = [] {
  platform::Clock::setCurrent(std::make_shared<platform::VirtualClock>());
  return true;
}();

}  // namespace
