// ble_emulator: one LE controller and the simulated peripherals it reaches, for running the
// real bluetoothd on a machine without Bluetooth in its kernel. It listens in --sockets for the
// daemon's management and LE connection sockets, which the preloaded shim
// (libble_emulator_shim.so, with BLE_EMULATOR_DIR naming the same folder) turns into Unix
// sockets. The peripherals are kly's simulated world, set up by the same options. It prints
// "ready" once it listens.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <system_error>

#include "tools/ble-emulator/Controller.h"
#include "tools/ble-emulator/EmulatorWire.h"
#include "tools/ble-emulator/Listener.h"
#include "tools/ble-emulator/Trace.h"
#include "tools/sim-world/SimulatedRadio.h"

int main(int argc, char** argv) {
  kly::tool::SimSettings settings;
  std::string folder;
  std::string address = "C0:FF:EE:00:00:01";
  bool tracing = false;
  bool refuseConnections = false;
  bool refuseDiscovery = false;
  CLI::App app("ble_emulator: an LE controller over kly's simulated radio, for bluetoothd");
  kly::tool::addSimOptions(app, settings);
  app.add_option("--sockets", folder, "Folder for the management and LE link sockets")->required();
  app.add_option("--address", address, "The controller's public address")->capture_default_str();
  app.add_flag("--trace", tracing, "Print every management packet and ATT PDU on stderr");
  app.add_flag("--refuse-connect", refuseConnections,
               "The bridge chips refuse every connection (the attempt fails)");
  app.add_flag("--refuse-discovery", refuseDiscovery,
               "The controller will not start discovering (Start Discovery fails)");
  CLI11_PARSE(app, argc, argv);
  const auto controllerAddress = bleemu::DeviceAddress::ofText(address);
  if (!controllerAddress) {
    std::fprintf(stderr, "ble_emulator: --address: not an address: %s\n", address.c_str());
    return 2;
  }
  bleemu::setTracing(tracing);

  auto& loop = platform::RunLoop::main();
  try {
    const auto world = kly::tool::SimulatedRadio::start(settings);
    for (const auto& chip : world->chips()) {
      chip->setRefusesConnections(refuseConnections);
    }
    bleemu::Controller controller(loop, world->radio(), *controllerAddress);
    controller.setRefusesDiscovery(refuseDiscovery);
    bleemu::Listener management(
        loop, folder + "/" + bleemu::wire::kManagementSocket,
        [&](platform::FileDescriptor socket) { controller.managementOpened(std::move(socket)); });
    bleemu::Listener links(
        loop, folder + "/" + bleemu::wire::kLinkSocket,
        [&](platform::FileDescriptor socket) { controller.linkOpened(std::move(socket)); });
    std::printf("ready\n");
    std::fflush(stdout);
    loop.run();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "ble_emulator: %s\n", e.what());
    return 1;
  }
  return 0;
}
