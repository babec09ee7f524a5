#pragma once

#include <sdbus-c++/Error.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/CBCharacteristicProperties.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/foundation/NSError.h"

namespace fakebluez {

inline const std::string kAdapterInterface = "org.bluez.Adapter1";
inline const std::string kDeviceInterface = "org.bluez.Device1";
inline const std::string kServiceInterface = "org.bluez.GattService1";
inline const std::string kCharacteristicInterface = "org.bluez.GattCharacteristic1";

// An org.bluez.Error.<kind> reply, as bluetoothd words them.
sdbus::Error bluezError(const std::string& kind, const std::string& message);

// The reply to a GATT request the peripheral answered with `error`, as bluetoothd 5.66 words it
// (src/gatt-client.c create_gatt_dbus_error): an ATT error code becomes NotPermitted "Read not
// permitted" / "Write not permitted" / "Not paired", InvalidArguments "Invalid offset" /
// "Invalid Length", NotAuthorized, NotSupported, or Failed "Operation failed with ATT error:
// 0x%02x". An error without an ATT code (the link went) is the one the daemon makes for a request
// it drops: process_error() of src/shared/gatt-client.c gives BT_ATT_ERROR_UNLIKELY.
sdbus::Error attErrorReply(const platform::NSError& error);

// Failed "Not connected": a GATT method while the device has no link (src/gatt-client.c).
sdbus::Error notConnected();

// The address a simulated peripheral gets: the last twelve hex digits of its identifier.
std::string addressOf(const std::string& identifier);

// "<adapter>/dev_AA_BB_CC_DD_EE_FF"
std::string devicePathOf(const std::string& adapterPath, const std::string& address);

// "<device>/service000c", "<service>/char000d": handles in four hex digits.
std::string attributePathOf(const std::string& parent, const char* kind, std::uint16_t handle);

// The Flags property of a characteristic.
std::vector<std::string> flagsOf(platform::CBCharacteristicProperties properties);

}  // namespace fakebluez
