/*
 * Opens the session that a subcommand works with. The order in startSession() matters: the backend
 * is installed before the session opens, and the BlueZ check needs the open session and runs ahead
 * of the wait for power. connectTo() builds on it by finding the target and connecting.
 */
#include "tools/kly/Session.h"

#include <cstdio>

#include "tools/kly/BluezStack.h"
#include "tools/kly/SimulatedRadio.h"

namespace kly::tool {

namespace {

constexpr auto powerOnDeadline = platform::seconds(3.0);
// Starts after the power-on wait, so the two together can take up to 6 seconds.
constexpr auto findDeadline = platform::seconds(3.0);

}  // namespace

std::shared_ptr<BridgeSession> startSession(CommandContext& context) {
  const ToolOptions& options = context.options;
  const bool bluez = options.backend == "bluez";
  // The simulated radio is a function-local static, so options.sim takes effect only on the first
  // simulated start in a process.
  if (bluez) {
    installBluez(options.adapter);
  } else {
    // The radio serves the manager, which lives as long as the process.
    static const auto radio = SimulatedRadio::install(options.sim);
  }
  auto session = BridgeSession::open(context.interrupt, options.debug);
  if (bluez) {
    requireBluezAnswers(*session, options.adapter);
  }
  session->waitPoweredOn(powerOnDeadline);
  return session;
}

std::shared_ptr<BridgeSession> connectTo(CommandContext& context, const std::string& target) {
  auto session = startSession(context);
  session->connect(session->find(target, findDeadline));
  return session;
}

void printManagerLog(const CommandContext& context, const BridgeSession& session) {
  if (!context.options.log) {
    return;
  }
  std::printf("manager log:\n");
  for (const auto& line : session.logLines()) {
    std::printf("  %s\n", line.c_str());
  }
}

}  // namespace kly::tool
