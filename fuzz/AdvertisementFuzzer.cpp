// Advertisement maps as a radio may report them: any key, any kind of value under it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "KLYBLELibrary/CBAdvertisementData.h"

namespace {

const std::string* const kKeys[] = {
    &platform::CBAdvertisementDataLocalNameKey,
    &platform::CBAdvertisementDataTxPowerLevelKey,
    &platform::CBAdvertisementDataServiceUUIDsKey,
    &platform::CBAdvertisementDataServiceDataKey,
    &platform::CBAdvertisementDataManufacturerDataKey,
    &platform::CBAdvertisementDataOverflowServiceUUIDsKey,
    &platform::CBAdvertisementDataIsConnectable,
    &platform::CBAdvertisementDataSolicitedServiceUUIDsKey,
};

platform::CBUUID uuidFrom(FuzzedDataProvider& in) {
  platform::CBUUID::Bytes bytes{};
  for (auto& b : bytes)
    b = in.ConsumeIntegral<std::uint8_t>();
  return platform::CBUUID::fromBytes(bytes);
}

platform::AdvertisementValue valueFrom(FuzzedDataProvider& in) {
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
      std::vector<platform::CBUUID> list(in.ConsumeIntegralInRange(0, 4), uuidFrom(in));
      return list;
    }
    default: {
      std::map<platform::CBUUID, platform::ByteData> map;
      for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        map[uuidFrom(in)] = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 16));
      }
      return map;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  platform::AdvertisementData advertisement;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) {
    const std::string key = in.ConsumeBool() ? *kKeys[in.ConsumeIntegralInRange(0, 7)]
                                             : in.ConsumeRandomLengthString(16);
    advertisement[key] = valueFrom(in);
  }
  for (const auto* key : kKeys) {
    (void)kly::CBAdvertisementData::getAdvertisementDataName(*key);
    (void)kly::CBAdvertisementData::getAdvertisementDataStringValue(advertisement, *key);
  }
  return 0;
}
