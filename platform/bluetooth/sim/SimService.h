#pragma once

#include <vector>

#include "platform/bluetooth/CBCharacteristicProperties.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/bluetooth/sim/Export.h"
#include "platform/foundation/ByteData.h"

namespace platform {

// One characteristic of a simulated peripheral's GATT table, with its initial value.
struct PLATFORM_BLUETOOTH_SIM_EXPORT SimCharacteristic {
  CBUUID uuid;
  CBCharacteristicProperties properties = 0;
  ByteData value;
};

// One service of a simulated peripheral's GATT table.
struct PLATFORM_BLUETOOTH_SIM_EXPORT SimService {
  CBUUID uuid;
  std::vector<SimCharacteristic> characteristics;
};

}  // namespace platform
