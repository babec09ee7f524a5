/*
 * Retries a connection in two loops: reconnect() returns to a chip already known, and
 * connectUntilConnected() looks for its target first. Both let worthTryingAgain() sort the
 * failures and pause in tryingAgain() before the next round. reconnect() is done only when
 * restore() has succeeded on the new link.
 */
#include "tools/kly/serial/Reconnect.h"

#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/link/BridgeSession.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/kly/serial/PortEvents.h"

namespace kly::tool {

namespace {

constexpr auto kRetryPause = platform::seconds(1.0);

// A signal ends the trying, and so does a device that is no bridge chip; the rest may pass.
bool worthTryingAgain(const ToolFailure& failure) {
  // A status not listed here is retried without end, so one that must stop the loops has to be
  // added.
  switch (failure.status()) {
    case ExitStatus::interrupted:
    case ExitStatus::terminated:
    case ExitStatus::hungUp:
    case ExitStatus::notABridge:
      return false;
    default:
      return true;
  }
}

void tryingAgain(BridgeSession& session, PortEvents& events, const std::string& name,
                 const ToolFailure& failure) {
  events.notice("connecting to " + name + " failed (" + failure.message() + "); trying again");
  // The condition is never true, so the wait runs its full second. A failure thrown by it leaves
  // the calling loop, as it runs outside that loop's try.
  session.waitFor([] { return false; }, kRetryPause);
}

}  // namespace

void reconnect(BridgeSession& session, const std::shared_ptr<platform::CBPeripheral>& chip,
               PortEvents& events, const std::function<void()>& restore) {
  const std::string name = chip->name().value_or(chip->identifier());
  events.event("reconnecting", {{"name", name}}, "reconnecting to " + name);
  while (true) {
    try {
      session.connect(chip);
    } catch (const ToolFailure& failure) {
      if (!worthTryingAgain(failure)) {
        throw;
      }
      tryingAgain(session, events, name, failure);
      continue;
    }
    events.event("reconnected", {{"name", name}}, "reconnected to " + name);
    try {
      restore();
      return;
    } catch (const ToolFailure& failure) {
      // Only a lost link leads back to connect(), without a pause. Other failures of restore() are
      // final, even with a status that worthTryingAgain() would accept.
      if (failure.status() != ExitStatus::linkLost) {
        throw;
      }
      events.event("linkLost", nlohmann::ordered_json::object(), "link lost again");
    }
  }
}

std::shared_ptr<BridgeSession> connectUntilConnected(CommandContext& context,
                                                     const std::string& target,
                                                     PortEvents& events) {
  auto session = startSession(context);
  while (true) {
    try {
      session->connect(session->find(target));
      return session;
    } catch (const ToolFailure& failure) {
      if (!worthTryingAgain(failure)) {
        throw;
      }
      tryingAgain(*session, events, target, failure);
    }
  }
}

}  // namespace kly::tool
