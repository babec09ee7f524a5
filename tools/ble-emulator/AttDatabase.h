#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bluetooth/CBBackendClient.h"

namespace bleemu {

// One attribute of the emulated peripheral's GATT server.
struct Attribute {
  enum class Kind { service, characteristic, value, clientConfiguration, fixed };

  std::uint16_t handle = 0;
  platform::CBUUID type;
  Kind kind = Kind::fixed;
  // Declarations and fixed values: their bytes. A client configuration: its two bits.
  platform::ByteData value;
  // Services: the last handle of the service.
  std::uint16_t groupEnd = 0;
  // Values and client configurations: the characteristic on the simulated peripheral.
  std::uint16_t simHandle = 0;
  platform::CBCharacteristicProperties properties = 0;
};

// A service of the simulated peripheral with its characteristics, as the radio reported them.
struct SimServiceTable {
  platform::CBBackendService service;
  std::vector<platform::CBBackendCharacteristic> characteristics;
};

// The attribute table a peripheral's GATT server shows: the GAP service (device name,
// appearance) first, then each service of the simulated peripheral, each characteristic as a
// declaration and a value, followed by a client configuration descriptor when it notifies or
// indicates. Handles count up from 1 without gaps.
class AttDatabase {
 public:
  AttDatabase(const std::string& deviceName, const std::vector<SimServiceTable>& services);

  const std::vector<Attribute>& attributes() const { return attributes_; }
  Attribute* find(std::uint16_t handle);
  // The value or the client configuration of the simulated characteristic.
  Attribute* valueOf(std::uint16_t simHandle);
  Attribute* configurationOf(std::uint16_t simHandle);

 private:
  std::vector<Attribute> attributes_;
};

}  // namespace bleemu
