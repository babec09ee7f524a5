/*
 * Turns a peripheral's advertisement dictionary into text for display. One entry point looks a key
 * up in a fixed label table; the other chooses a format by key and fetches the value through
 * valueOf, directly or in a helper. valueOf gives null both for an absent key and for a value of
 * another kind, so each format handles these two cases as one. No state changes between calls.
 */
#include "KLYBLELibrary/CBAdvertisementData.h"

#include <array>
#include <iostream>
#include <utility>

#include "platform/foundation/Description.h"

namespace kly {

namespace {

using platform::AdvertisementData;

// The value under `key` when it is of kind T.
template <typename T>
const T* valueOf(const AdvertisementData& data, const std::string& key) {
  // The pointer given back refers into the caller's map, so it holds only while that entry exists.
  // Using find keeps a missing key from being added.
  const auto it = data.find(key);
  return it == data.end() ? nullptr : std::get_if<T>(&it->second);
}

std::string identifierList(const AdvertisementData& data, const std::string& key) {
  const auto* uuids = valueOf<std::vector<platform::CBUUID>>(data, key);
  if (uuids == nullptr)
    return "";
  std::string text;
  for (const auto& uuid : *uuids)
    text += platform::describe(uuid) + ",";
  // Each identifier was followed by a comma, so "A,B," becomes "A,B". An empty list has none to
  // drop, and pop_back on empty text is undefined.
  if (!text.empty())
    text.pop_back();
  return text;
}

std::string serviceDataText(const AdvertisementData& data, const std::string& key) {
  const auto* serviceData = valueOf<std::map<platform::CBUUID, platform::ByteData>>(data, key);
  if (serviceData == nullptr)
    return "";
  std::string text = platform::describe(*serviceData);
  std::clog << text << std::endl;
  // The console has already received the text with its layout; the returned text loses every line
  // break and space.
  std::erase_if(text, [](char c) { return c == '\n' || c == ' '; });
  return text;
}

}  // namespace

std::string CBAdvertisementData::getAdvertisementDataName(const std::string& key) {
  static const std::array<std::pair<const std::string*, const char*>, 8> kNames = {{
      {&platform::CBAdvertisementDataLocalNameKey, "Local Name"},
      {&platform::CBAdvertisementDataTxPowerLevelKey, "Tx Power Level"},
      {&platform::CBAdvertisementDataServiceUUIDsKey, "Service UUIDs"},
      {&platform::CBAdvertisementDataServiceDataKey, "Service Data"},
      {&platform::CBAdvertisementDataManufacturerDataKey, "Manufacturer Data"},
      {&platform::CBAdvertisementDataOverflowServiceUUIDsKey, "Overflow Service UUIDs"},
      {&platform::CBAdvertisementDataIsConnectable, "Device is Connectable"},
      {&platform::CBAdvertisementDataSolicitedServiceUUIDsKey, "Solicited Service UUIDs"},
  }};
  for (const auto& [known, name] : kNames) {
    // Keys are compared by content through the stored pointer, not by address.
    if (*known == key)
      return name;
  }
  return key;
}

std::string CBAdvertisementData::getAdvertisementDataStringValue(const AdvertisementData& data,
                                                                 const std::string& key) {
  if (key == platform::CBAdvertisementDataLocalNameKey) {
    const auto* name = valueOf<std::string>(data, key);
    return name ? *name : "";
  }
  if (key == platform::CBAdvertisementDataTxPowerLevelKey) {
    const auto* level = valueOf<std::int64_t>(data, key);
    return level ? std::to_string(*level) : "";
  }
  if (key == platform::CBAdvertisementDataServiceUUIDsKey)
    return identifierList(data, key);
  if (key == platform::CBAdvertisementDataServiceDataKey)
    return serviceDataText(data, key);
  if (key == platform::CBAdvertisementDataManufacturerDataKey) {
    const auto* bytes = valueOf<platform::ByteData>(data, key);
    // Only the length is shown, so a missing value reads "0 bytes" rather than empty text.
    return std::to_string(bytes ? bytes->size() : 0) + " bytes";
  }
  if (key == platform::CBAdvertisementDataIsConnectable) {
    const auto* connectable = valueOf<bool>(data, key);
    if (connectable == nullptr)
      return "";
    return *connectable ? "true" : "false";
  }
  // Overflow and solicited identifiers, like unknown keys, are not displayed.
  return "";
}

}  // namespace kly
