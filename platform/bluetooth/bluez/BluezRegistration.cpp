// Offers BlueZ on the system bus as the "bluez" backend. Compiled into each program that links
// platform_bluetooth_bluez_registration.

#include <sdbus-c++/Error.h>

#include <memory>
#include <stdexcept>

#include "platform/bluetooth/CBBackendRegistry.h"
#include "platform/bluetooth/bluez/BluezBackend.h"
#include "platform/bluetooth/bluez/SdbusBluezBus.h"
#include "platform/foundation/RunLoop.h"

namespace {

std::shared_ptr<platform::CBBackend> makeBluez(const platform::CBBackendSettings& settings) {
  auto& loop = platform::RunLoop::main();
  std::unique_ptr<platform::SdbusBluezBus> bus;
  try {
    bus = std::make_unique<platform::SdbusBluezBus>(loop);
  } catch (const sdbus::Error& e) {
    throw std::runtime_error("no system bus to reach the Bluetooth daemon: " + e.getMessage());
  }
  return platform::BluezBackend::create(loop, std::move(bus), settings.adapter);
}

const platform::CBBackendRegistration registered("bluez", "BlueZ over the system bus", makeBluez);

}  // namespace
