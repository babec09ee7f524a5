// fake_bluez: a BlueZ daemon for tests. It takes the name org.bluez on the system bus (point
// DBUS_SYSTEM_BUS_ADDRESS at a private one) and serves the simulated radio of kly's sim backend,
// with the same options. It prints "ready" once the name is taken.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "platform/bluetooth/bluez/SdbusLoopSource.h"
#include "tools/fake-bluez/FakeBluez.h"
#include "tools/sim-world/SimulatedRadio.h"

int main(int argc, char** argv) {
  kly::tool::SimSettings settings;
  std::string adapter = "hci0";
  bool refuseConnections = false;
  bool refuseDiscovery = false;
  CLI::App app("fake_bluez: a BlueZ daemon over kly's simulated radio, for tests");
  kly::tool::addSimOptions(app, settings);
  app.add_option("--adapter", adapter, "Name of the adapter object")->capture_default_str();
  app.add_flag("--refuse-connect", refuseConnections,
               "The bridge chips refuse every connection (Connect fails)");
  app.add_flag("--refuse-discovery", refuseDiscovery,
               "The controller refuses to start discovering (StartDiscovery fails)");
  CLI11_PARSE(app, argc, argv);

  auto& loop = platform::RunLoop::main();
  try {
    const auto world = kly::tool::SimulatedRadio::start(settings);
    for (const auto& chip : world->chips()) {
      chip->setRefusesConnections(refuseConnections);
    }
    // A daemon without its bus has nothing left to do.
    platform::SdbusLoopSource bus(
        loop, sdbus::createSystemBusConnection("org.bluez"), [&loop](const sdbus::Error& e) {
          std::fprintf(stderr, "fake-bluez: the bus is gone (%s)\n", e.getMessage().c_str());
          loop.stop();
        });
    fakebluez::FakeBluez daemon(loop, bus.connection(), world->radio(), adapter);
    daemon.setRefusesDiscovery(refuseDiscovery);
    std::printf("ready\n");
    std::fflush(stdout);
    loop.run();
  } catch (const sdbus::Error& e) {
    std::fprintf(stderr, "fake-bluez: %s: %s\n", e.getName().c_str(), e.getMessage().c_str());
    return 1;
  }
  return 0;
}
