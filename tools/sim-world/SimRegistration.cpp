// Offers the simulated world as a Bluetooth backend by name. Compiled into each program that
// links sim_world_registration.

#include <any>
#include <memory>

#include "platform/bluetooth/CBBackendRegistry.h"
#include "tools/sim-world/SimSettings.h"
#include "tools/sim-world/SimulatedRadio.h"

namespace kly::tool {

namespace {

// Takes SimSettings as the settings' extra; the defaults without.
std::shared_ptr<platform::CBBackend> makeWorld(const platform::CBBackendSettings& settings) {
  const auto* sim = std::any_cast<SimSettings>(&settings.extra);
  const auto world = SimulatedRadio::start(sim != nullptr ? *sim : SimSettings{});
  // The backend keeps the world, with its chips and watches, alive.
  return {world, world->radio().get()};
}

const platform::CBBackendRegistration registered(SimulatedRadio::backendName,
                                                 "simulated radio with two bridge chips",
                                                 makeWorld);

}  // namespace

}  // namespace kly::tool
