#pragma once

#include <sdbus-c++/Error.h>

#include <string>
#include <vector>

#include "platform/bluetooth/CBCharacteristicProperties.h"
#include "platform/bluetooth/CBUUID.h"

namespace fakebluez {

inline const std::string kAdapterInterface = "org.bluez.Adapter1";
inline const std::string kDeviceInterface = "org.bluez.Device1";
inline const std::string kServiceInterface = "org.bluez.GattService1";
inline const std::string kCharacteristicInterface = "org.bluez.GattCharacteristic1";

// An org.bluez.Error.<kind> reply, as bluetoothd words them.
sdbus::Error bluezError(const std::string& kind, const std::string& message);

// "0000fff0-0000-1000-8000-00805f9b34fb": the daemon always gives the long, lower-case form.
std::string uuidText(const platform::CBUUID& uuid);

// The address a simulated peripheral gets: the last twelve hex digits of its identifier.
std::string addressOf(const std::string& identifier);

// "<adapter>/dev_AA_BB_CC_DD_EE_FF"
std::string devicePathOf(const std::string& adapterPath, const std::string& address);

// "<device>/service000c", "<service>/char000d": handles in four hex digits.
std::string attributePathOf(const std::string& parent, const char* kind, std::uint16_t handle);

// The Flags property of a characteristic.
std::vector<std::string> flagsOf(platform::CBCharacteristicProperties properties);

}  // namespace fakebluez
