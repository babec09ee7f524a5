#pragma once

#include <string>

#include "KLYBLELibrary/Export.h"
#include "platform/bluetooth/CBAdvertisementDataKeys.h"

namespace kly {

// Display names and display texts of a peripheral's advertisement data.
class KLYBLELIBRARY_EXPORT CBAdvertisementData {
 public:
  // The display name of an advertisement key ("Local Name" ...); other keys come back as given.
  static std::string getAdvertisementDataName(const std::string& key);

  // The display text of the value under `key`; "" when it is missing, of another kind than the
  // key carries, or the key is not displayed. Service data is also written to the console.
  static std::string getAdvertisementDataStringValue(const platform::AdvertisementData& data,
                                                     const std::string& key);
};

}  // namespace kly
