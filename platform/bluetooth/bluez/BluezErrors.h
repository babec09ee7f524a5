#pragma once

#include "platform/bluetooth/bluez/BluezBus.h"
#include "platform/foundation/NSError.h"

namespace platform {

// The one place where BlueZ (and D-Bus) error names become our error values.
NSError errorFromBluez(const BluezError& error);

// Whether a failed Device1.Connect was ended by our own Disconnect.
bool isCancelledConnect(const BluezError& error);

}  // namespace platform
