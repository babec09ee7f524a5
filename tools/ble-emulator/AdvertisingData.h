#pragma once

#include <vector>

#include "platform/bluetooth/CBAdvertisementDataKeys.h"
#include "platform/foundation/ByteData.h"

namespace bleemu {

// What a peripheral sends over the air for an advertisement of the simulated radio: advertising
// and scan response data as one run of AD structures (length, type, data), the way the
// management protocol's Device Found event carries them.
platform::ByteData advertisingDataOf(const platform::AdvertisementData& advertisement);

bool isConnectable(const platform::AdvertisementData& advertisement);
std::vector<platform::CBUUID> advertisedServices(const platform::AdvertisementData& advertisement);

}  // namespace bleemu
