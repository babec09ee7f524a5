#pragma once

#include <functional>
#include <memory>

#include "platform/bluetooth/CBPeripheral.h"
#include "tools/kly/cli/CommandContext.h"

namespace kly::tool {

class BridgeSession;
class PortEvents;

// After a lost link: connects to the same chip again, and again after a pause while it does not
// answer, then calls `restore` (to set the chip up again); a link lost meanwhile is made again
// too. Ends when the chip is back and restored, or with the failure of a signal (or of a device
// that is no bridge chip).
void reconnect(BridgeSession& session, const std::shared_ptr<platform::CBPeripheral>& chip,
               PortEvents& events, const std::function<void()>& restore);

// The first connection of a command that reconnects: `target` is looked for and connected to
// again after a pause while it is not in range or does not answer, as reconnect() does.
std::shared_ptr<BridgeSession> connectUntilConnected(CommandContext& context,
                                                     const std::string& target, PortEvents& events);

}  // namespace kly::tool
