/*
 * Connects the Bluetooth layer to BlueZ in two steps: installBluez opens the system bus and sets
 * the default backend, and requireBluezAnswers later runs the main loop until the session's
 * central manager reports a state. Both turn a missing stack into the same exit status, with a
 * message that tells which step failed.
 */
#include "tools/kly/link/BluezStack.h"

#include <sdbus-c++/Error.h>

#include "platform/bluetooth/CBCentralManager.h"
#include "platform/bluetooth/bluez/BluezBackend.h"
#include "platform/bluetooth/bluez/SdbusBluezBus.h"
#include "platform/foundation/RunLoop.h"
#include "tools/kly/cli/ExitStatus.h"

namespace kly::tool {

namespace {

// The daemon answers GetManagedObjects within milliseconds; a slow machine gets some more.
constexpr auto answerDeadline = platform::seconds(3.0);

}  // namespace

void installBluez(const std::string& adapter) {
  auto& loop = platform::RunLoop::main();
  std::unique_ptr<platform::SdbusBluezBus> bus;
  // Only the bus connection is guarded, so sdbus errors from creating the backend are not reported
  // as a missing bus.
  try {
    bus = std::make_unique<platform::SdbusBluezBus>(loop);
  } catch (const sdbus::Error& e) {
    throw ToolFailure(ExitStatus::noBluetoothStack,
                      "no system bus to reach the Bluetooth daemon: " + e.getMessage());
  }
  platform::setDefaultBackend(platform::BluezBackend::create(loop, std::move(bus), adapter));
}

void requireBluezAnswers(BridgeSession& session, const std::string& adapter) {
  using platform::CBManagerState;
  // A session without a central manager yet counts as unknown, so the wait goes on until one
  // exists and has a state.
  const auto state = [&session] {
    const auto central = session.manager().centralManager();
    return central ? central->state() : CBManagerState::unknown;
  };
  // Not session.waitFor: an adapter that is missing is told here, not as a state error.
  platform::RunLoop::main().runUntil([&] { return state() != CBManagerState::unknown; },
                                     answerDeadline);
  // Unknown here means the deadline passed without an answer, while unsupported is an answer that
  // ends the wait early. Other states, such as powered off, pass.
  if (state() == CBManagerState::unknown || state() == CBManagerState::unsupported) {
    throw ToolFailure(ExitStatus::noBluetoothStack,
                      "no Bluetooth daemon or adapter answers on the system bus (is bluetoothd "
                      "running? adapter " +
                          (adapter.empty() ? std::string("any") : adapter) + ")");
  }
}

}  // namespace kly::tool
