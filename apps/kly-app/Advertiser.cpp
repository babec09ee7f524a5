#include "apps/kly-app/Advertiser.h"

#include "KLYBLELibrary/CBAdvertisementData.h"
#include "platform/bluetooth/CBPeripheral.h"

namespace klyapp {

namespace {

// The fields worth a line, in the order a person reads them. Service data is left out: its
// display text is the map's description, and reading it prints it to the console.
const std::vector<std::string>& shownKeys() {
  static const std::vector<std::string> keys = {
      platform::CBAdvertisementDataServiceUUIDsKey,
      platform::CBAdvertisementDataTxPowerLevelKey,
      platform::CBAdvertisementDataManufacturerDataKey,
      platform::CBAdvertisementDataIsConnectable,
  };
  return keys;
}

}  // namespace

Advertiser Advertiser::from(const std::shared_ptr<platform::CBPeripheral>& peripheral,
                            const platform::AdvertisementData& data, int rssi) {
  Advertiser advertiser{peripheral, {}, rssi, {}};
  advertiser.name = kly::CBAdvertisementData::getAdvertisementDataStringValue(
      data, platform::CBAdvertisementDataLocalNameKey);
  if (advertiser.name.empty()) {
    advertiser.name = peripheral->name().value_or(peripheral->identifier());
  }
  for (const auto& key : shownKeys()) {
    if (!data.contains(key)) {
      continue;
    }
    auto text = kly::CBAdvertisementData::getAdvertisementDataStringValue(data, key);
    if (!text.empty()) {
      advertiser.fields.emplace_back(kly::CBAdvertisementData::getAdvertisementDataName(key),
                                     std::move(text));
    }
  }
  return advertiser;
}

std::string Advertiser::fieldsText() const {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (!text.empty()) {
      text += " · ";
    }
    text.append(name).append(": ").append(value);
  }
  return text;
}

}  // namespace klyapp
