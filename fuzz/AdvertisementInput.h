/*
 * Turns fuzzer bytes into advertisement maps for the fuzz targets that include it. A map is built
 * entry by entry: first a key, then a value whose type is drawn without regard to that key, so a
 * key that normally holds text may hold a list or a number. Every draw advances the same provider,
 * so changing the order or number of draws changes what a saved input decodes to.
 */
#pragma once

// Advertisement maps made from fuzzer input: any key, any kind of value under it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/bluetooth/CBAdvertisementDataKeys.h"

namespace fuzzing {

// Addresses, not copies: the strings are read only when a function dereferences them.
// advertisementFrom writes the index range 0 to 7 by hand, so it must change with this table.
inline const std::string* const kAdvertisementKeys[] = {
    &platform::CBAdvertisementDataLocalNameKey,
    &platform::CBAdvertisementDataTxPowerLevelKey,
    &platform::CBAdvertisementDataServiceUUIDsKey,
    &platform::CBAdvertisementDataServiceDataKey,
    &platform::CBAdvertisementDataManufacturerDataKey,
    &platform::CBAdvertisementDataOverflowServiceUUIDsKey,
    &platform::CBAdvertisementDataIsConnectable,
    &platform::CBAdvertisementDataSolicitedServiceUUIDsKey,
};

inline platform::CBUUID uuidFrom(FuzzedDataProvider& in) {
  platform::CBUUID::Bytes bytes{};
  for (auto& b : bytes)
    b = in.ConsumeIntegral<std::uint8_t>();
  return platform::CBUUID::fromBytes(bytes);
}

inline platform::AdvertisementValue advertisementValueFrom(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return in.ConsumeRandomLengthString(64);
    case 1:
      return in.ConsumeIntegral<std::int64_t>();
    case 2:
      return in.ConsumeBool();
    case 3:
      return in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
    case 4: {
      // One UUID is drawn and repeated, so the list holds zero to four equal entries.
      std::vector<platform::CBUUID> list(in.ConsumeIntegralInRange(0, 4), uuidFrom(in));
      return list;
    }
    default: {
      std::map<platform::CBUUID, platform::ByteData> map;
      for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        // The right side of an assignment is evaluated first, so the bytes are drawn before their
        // UUID; a repeated UUID overwrites the earlier entry.
        map[uuidFrom(in)] = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 16));
      }
      return map;
    }
  }
}

inline platform::AdvertisementData advertisementFrom(FuzzedDataProvider& in) {
  platform::AdvertisementData advertisement;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) {
    const std::string key = in.ConsumeBool() ? *kAdvertisementKeys[in.ConsumeIntegralInRange(0, 7)]
                                             : in.ConsumeRandomLengthString(16);
    advertisement[key] = advertisementValueFrom(in);
  }
  return advertisement;
}

}  // namespace fuzzing
