#pragma once

#include <memory>

#include "platform/bluetooth/CBPeripheral.h"

namespace kly::tool {

class BridgeSession;
class PortEvents;

// After a lost link: connects to the same chip again, and again after a pause while it does not
// answer, until it does or a signal ends the wait (that failure is thrown).
void reconnect(BridgeSession& session, const std::shared_ptr<platform::CBPeripheral>& chip,
               PortEvents& events);

}  // namespace kly::tool
