/*
 * Turns the simulated radio's advertisement, a map of typed values, into the byte run a Bluetooth
 * scanner would receive. advertisingDataOf() looks up the known keys through field() and hands
 * their bytes to append(), which frames them as one structure; apart from the flags, a key that is
 * missing or holds another type adds nothing. Service UUIDs are first sorted by their shortest
 * form, since each width has its own structure type. The order is fixed: flags, name, power,
 * service lists, service data, manufacturer data.
 */
#include "tools/ble-emulator/AdvertisingData.h"

#include <algorithm>

#include "tools/ble-emulator/AirUuid.h"

namespace bleemu {

namespace {

// AD types, as Bluetooth numbers them for advertising data.
constexpr std::uint8_t kFlags = 0x01;
constexpr std::uint8_t kUuid16Complete = 0x03;
constexpr std::uint8_t kUuid32Complete = 0x05;
constexpr std::uint8_t kUuid128Complete = 0x07;
constexpr std::uint8_t kNameComplete = 0x09;
constexpr std::uint8_t kTxPower = 0x0A;
constexpr std::uint8_t kServiceData16 = 0x16;
constexpr std::uint8_t kServiceData32 = 0x20;
constexpr std::uint8_t kServiceData128 = 0x21;
constexpr std::uint8_t kManufacturerData = 0xFF;

// Flags: LE General Discoverable Mode, BR/EDR Not Supported.
constexpr std::uint8_t kGeneralDiscoverable = 0x02;
constexpr std::uint8_t kNoBrEdr = 0x04;

// The pointer leads into the advertisement and must not outlive it; null stands for a missing key
// as well as for a value of another type.
template <typename T>
const T* field(const platform::AdvertisementData& advertisement, const std::string& key) {
  auto it = advertisement.find(key);
  return it == advertisement.end() ? nullptr : std::get_if<T>(&it->second);
}

void append(platform::ByteData& out, std::uint8_t type, const platform::ByteData& data) {
  if (data.size() > 254) {
    return;  // no AD structure holds more
  }
  // The length byte counts the type byte but not itself: the one-byte flags value 0x06 goes out as
  // 02 01 06, and 254 data bytes give the maximum, 255.
  out.push_back(static_cast<std::uint8_t>(data.size() + 1));
  out.push_back(type);
  out.insert(out.end(), data.begin(), data.end());
}

void appendLittleEndian(platform::ByteData& out, std::uint32_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

}  // namespace

bool isConnectable(const platform::AdvertisementData& advertisement) {
  const bool* connectable = field<bool>(advertisement, platform::CBAdvertisementDataIsConnectable);
  // An advertisement that does not say counts as connectable.
  return connectable == nullptr || *connectable;
}

std::vector<platform::CBUUID> advertisedServices(const platform::AdvertisementData& advertisement) {
  const auto* list = field<std::vector<platform::CBUUID>>(
      advertisement, platform::CBAdvertisementDataServiceUUIDsKey);
  return list == nullptr ? std::vector<platform::CBUUID>{} : *list;
}

platform::ByteData advertisingDataOf(const platform::AdvertisementData& advertisement) {
  platform::ByteData out;
  // Connectable gives 0x02 | 0x04 = 0x06, otherwise 0x04 alone, so a device that takes no
  // connections is not marked discoverable.
  append(out, kFlags,
         {static_cast<std::uint8_t>(isConnectable(advertisement) ? kGeneralDiscoverable | kNoBrEdr
                                                                 : kNoBrEdr)});
  if (const auto* name =
          field<std::string>(advertisement, platform::CBAdvertisementDataLocalNameKey)) {
    append(out, kNameComplete, platform::ByteData(name->begin(), name->end()));
  }
  if (const auto* power =
          field<std::int64_t>(advertisement, platform::CBAdvertisementDataTxPowerLevelKey)) {
    // One signed byte: -12 dBm becomes 0xF4.
    append(out, kTxPower, {static_cast<std::uint8_t>(static_cast<std::int8_t>(*power))});
  }
  platform::ByteData list16;
  platform::ByteData list32;
  platform::ByteData list128;
  for (const auto& uuid : advertisedServices(advertisement)) {
    // The 16-bit test must come first, because uuid32Of() also accepts every UUID that fits in 16
    // bits.
    if (const auto short16 = uuid16Of(uuid)) {
      appendLittleEndian(list16, *short16, 2);
    } else if (const auto short32 = uuid32Of(uuid)) {
      appendLittleEndian(list32, *short32, 4);
    } else {
      const auto full = uuid128Of(uuid);
      list128.insert(list128.end(), full.begin(), full.end());
    }
  }
  if (!list16.empty()) {
    append(out, kUuid16Complete, list16);
  }
  if (!list32.empty()) {
    append(out, kUuid32Complete, list32);
  }
  if (!list128.empty()) {
    append(out, kUuid128Complete, list128);
  }
  if (const auto* byService = field<std::map<platform::CBUUID, platform::ByteData>>(
          advertisement, platform::CBAdvertisementDataServiceDataKey)) {
    for (const auto& [uuid, data] : *byService) {
      platform::ByteData entry;
      std::uint8_t type = kServiceData128;
      if (const auto short16 = uuid16Of(uuid)) {
        appendLittleEndian(entry, *short16, 2);
        type = kServiceData16;
      } else if (const auto short32 = uuid32Of(uuid)) {
        appendLittleEndian(entry, *short32, 4);
        type = kServiceData32;
      } else {
        entry = uuid128Of(uuid);
      }
      // The UUID leads and the service's data follows in the same structure, so a 128-bit UUID
      // leaves 254 - 16 = 238 bytes for data.
      entry.insert(entry.end(), data.begin(), data.end());
      append(out, type, entry);
    }
  }
  // The company identifier is the first two bytes of the raw data, already little-endian.
  if (const auto* raw = field<platform::ByteData>(advertisement,
                                                  platform::CBAdvertisementDataManufacturerDataKey);
      raw != nullptr && raw->size() >= 2) {
    append(out, kManufacturerData, *raw);
  }
  return out;
}

}  // namespace bleemu
