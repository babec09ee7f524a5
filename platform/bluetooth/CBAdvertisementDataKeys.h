#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/bluetooth/CBUUID.h"
#include "platform/foundation/ByteData.h"

namespace platform {

// Keys of an advertisement map, as the central reports it with each discovery.
inline const std::string CBAdvertisementDataLocalNameKey = "CBAdvertisementDataLocalNameKey";
inline const std::string CBAdvertisementDataTxPowerLevelKey = "CBAdvertisementDataTxPowerLevelKey";
inline const std::string CBAdvertisementDataServiceUUIDsKey = "CBAdvertisementDataServiceUUIDsKey";
inline const std::string CBAdvertisementDataServiceDataKey = "CBAdvertisementDataServiceDataKey";
inline const std::string CBAdvertisementDataManufacturerDataKey =
    "CBAdvertisementDataManufacturerDataKey";
inline const std::string CBAdvertisementDataOverflowServiceUUIDsKey =
    "CBAdvertisementDataOverflowServiceUUIDsKey";
inline const std::string CBAdvertisementDataIsConnectable = "CBAdvertisementDataIsConnectable";
inline const std::string CBAdvertisementDataSolicitedServiceUUIDsKey =
    "CBAdvertisementDataSolicitedServiceUUIDsKey";

// One advertised value: a name (text), a power level (number), a connectable flag, raw
// manufacturer bytes, a list of service identifiers, or service data by service identifier.
using AdvertisementValue = std::variant<std::string, std::int64_t, bool, ByteData,
                                        std::vector<CBUUID>, std::map<CBUUID, ByteData>>;
using AdvertisementData = std::map<std::string, AdvertisementValue>;

}  // namespace platform
