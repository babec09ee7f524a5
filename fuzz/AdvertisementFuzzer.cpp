// Advertisement maps as a radio may report them: any key, any kind of value under it.
#include <cstddef>
#include <cstdint>

#include "KLYBLELibrary/CBAdvertisementData.h"
#include "fuzz/AdvertisementInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const platform::AdvertisementData advertisement = fuzzing::advertisementFrom(in);
  for (const auto* key : fuzzing::kAdvertisementKeys) {
    (void)kly::CBAdvertisementData::getAdvertisementDataName(*key);
    (void)kly::CBAdvertisementData::getAdvertisementDataStringValue(advertisement, *key);
  }
  return 0;
}
