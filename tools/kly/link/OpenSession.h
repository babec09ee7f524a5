#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/kly/cli/CommandContext.h"
#include "tools/kly/link/BridgeSession.h"

namespace kly::tool {

// Installs the chosen backend, makes the manager and waits for the adapter to power on. The
// session is kept in the context too.
std::shared_ptr<BridgeSession> startSession(CommandContext& context);

// startSession, then finds `target` (name or identifier) among the advertisers and connects.
std::shared_ptr<BridgeSession> connectTo(CommandContext& context, const std::string& target);

// With --log: the manager's log lines (with their English), as text on standard output, or as
// members of `json`. Says how many older lines the cap dropped.
void printManagerLog(const CommandContext& context);
void addManagerLog(const CommandContext& context, nlohmann::ordered_json& json);

}  // namespace kly::tool
