#pragma once

#include <functional>
#include <memory>

#include "platform/bluetooth/CBPeripheral.h"

namespace kly::tool {

class BridgeSession;
class PortEvents;

// After a lost link: connects to the same chip again, and again after a pause while it does not
// answer, then calls `restore` (to set the chip up again); a link lost meanwhile is made again
// too. Ends when the chip is back and restored, or with the failure of a signal.
void reconnect(BridgeSession& session, const std::shared_ptr<platform::CBPeripheral>& chip,
               PortEvents& events, const std::function<void()>& restore);

}  // namespace kly::tool
