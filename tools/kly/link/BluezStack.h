#pragma once

#include <string>

#include "tools/kly/link/BridgeSession.h"

namespace kly::tool {

// Installs BlueZ on the system bus as the Bluetooth stack, before the manager exists. `adapter`
// names one ("hci1"); empty takes the first. Fails with noBluetoothStack when there is no bus.
void installBluez(const std::string& adapter);

// Waits for the daemon's first answer; fails with noBluetoothStack when no daemon or no such
// adapter answers, so that is told apart from an adapter that is merely off.
void requireBluezAnswers(BridgeSession& session, const std::string& adapter);

}  // namespace kly::tool
