#pragma once

#include "platform/bluetooth/bluez/BluezBus.h"
#include "platform/foundation/NSError.h"

namespace platform {

// The one place where BlueZ (and D-Bus) error replies become our error values. BlueZ 5.66 names
// most attribute errors by a text under a generic name (NotPermitted "Not paired",
// InvalidArguments "Invalid Length", Failed "Operation failed with ATT error: 0x80"); the names
// the documentation lists (InvalidValueLength, InvalidOffset) are read as well.
NSError errorFromBluez(const BluezError& error);

}  // namespace platform
