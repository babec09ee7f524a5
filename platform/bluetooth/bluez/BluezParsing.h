#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bluetooth/CBAdvertisementDataKeys.h"
#include "platform/bluetooth/CBBackendClient.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/bluetooth/bluez/BluezBus.h"
#include "platform/bluetooth/bluez/Export.h"

namespace platform {

// What the BlueZ backend reads out of the daemon's object paths and property maps. Each
// operation takes what came over the bus as it came and gives a value or nothing: a property
// that is missing or of an unexpected type is never trusted.
class BluezParsing {
 public:
  BluezParsing() = delete;

  // The attribute handle in the last part of a GATT object path: "service000c", "char000d".
  static std::optional<std::uint16_t> handleOfPath(std::string_view path, std::string_view kind);

  // The service identifiers a device advertises (or, once resolved, offers): "UUIDs".
  static std::vector<CBUUID> uuidsOf(const BluezProperties& device);

  // The advertisement map of a device: name, services, power level, manufacturer and service
  // data. Every manufacturer entry is kept, each as advertised (company identifier,
  // little-endian, then its data), one after the other in order of company.
  static AdvertisementData advertisementOf(const BluezProperties& device);

  // A GattService1 object, or nothing without a usable handle or UUID.
  static std::optional<CBBackendService> serviceOf(std::string_view path,
                                                   const BluezProperties& service);

  // A GattCharacteristic1 object with its properties from "Flags", or nothing without a usable
  // handle or UUID.
  static std::optional<CBBackendCharacteristic> characteristicOf(
      std::string_view path, const BluezProperties& characteristic);

  // The ATT MTU a characteristic states (present only while its device is connected), or
  // nothing when it is missing or too small to carry a value.
  static std::optional<std::size_t> mtuOf(const BluezProperties& characteristic);

  // "0000fff0-0000-1000-8000-00805f9b34fb": the long, lower-case form the daemon takes in
  // filters and gives everywhere.
  // Exported: the fake daemon writes UUIDs the same way.
  PLATFORM_BLUETOOTH_BLUEZ_EXPORT static std::string uuidText(const CBUUID& uuid);
};

}  // namespace platform
