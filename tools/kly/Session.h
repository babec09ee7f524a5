#pragma once

#include <memory>
#include <string>

#include "tools/kly/BridgeSession.h"
#include "tools/kly/Command.h"

namespace kly::tool {

// Installs the chosen backend, makes the manager and waits for the adapter to power on.
std::shared_ptr<BridgeSession> startSession(CommandContext& context);

// startSession, then finds `target` (name or identifier) among the advertisers and connects.
std::shared_ptr<BridgeSession> connectTo(CommandContext& context, const std::string& target);

// Prints the manager's log lines to standard output when --log was given.
void printManagerLog(const CommandContext& context, const BridgeSession& session);

}  // namespace kly::tool
