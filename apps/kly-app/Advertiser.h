#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/bluetooth/CBAdvertisementDataKeys.h"

namespace platform {
class CBPeripheral;
}

namespace klyapp {

// One advertiser as the devices list shows it: its name, the strength of its last
// advertisement and the advertisement's fields as display name and display text.
struct Advertiser {
  std::shared_ptr<platform::CBPeripheral> peripheral;
  std::string name;
  int rssi = 0;
  std::vector<std::pair<std::string, std::string>> fields;

  static Advertiser from(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                         const platform::AdvertisementData& data, int rssi);
  // "Service UUIDs: FFF0 · Device is Connectable: true", the fields that have a text.
  std::string fieldsText() const;
};

}  // namespace klyapp
