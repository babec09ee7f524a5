#include "tools/kly/serial/Reconnect.h"

#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/link/BridgeSession.h"
#include "tools/kly/serial/PortEvents.h"

namespace kly::tool {

namespace {

constexpr auto kRetryPause = platform::seconds(1.0);

}  // namespace

void reconnect(BridgeSession& session, const std::shared_ptr<platform::CBPeripheral>& chip,
               PortEvents& events, const std::function<void()>& restore) {
  const std::string name = chip->name().value_or(chip->identifier());
  events.event("reconnecting", {{"name", name}}, "reconnecting to " + name);
  while (true) {
    try {
      session.connect(chip);
    } catch (const ToolFailure& failure) {
      if (failure.status() == ExitStatus::interrupted ||
          failure.status() == ExitStatus::terminated || failure.status() == ExitStatus::hungUp) {
        throw;
      }
      events.notice("reconnecting to " + name + " failed (" + failure.message() +
                    "); trying again");
      session.waitFor([] { return false; }, kRetryPause);
      continue;
    }
    events.event("reconnected", {{"name", name}}, "reconnected to " + name);
    try {
      restore();
      return;
    } catch (const ToolFailure& failure) {
      if (failure.status() != ExitStatus::linkLost) {
        throw;
      }
      events.event("linkLost", nlohmann::ordered_json::object(), "link lost again");
    }
  }
}

}  // namespace kly::tool
