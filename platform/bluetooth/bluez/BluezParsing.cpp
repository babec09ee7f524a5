/*
 * Turns object paths and property maps into the backend's own types, without state or calls to the
 * daemon. Properties are read through BluezObjects::get, so a missing one and one of the wrong
 * type look the same. Services and characteristics need both a handle from the path and a UUID
 * from the properties, and give nothing if either fails. Advertisement fields are independent of
 * each other: one that cannot be read leaves its key out and the rest stand.
 */
#include "platform/bluetooth/bluez/BluezParsing.h"

#include <array>
#include <charconv>
#include <map>
#include <utility>

#include "platform/bluetooth/bluez/BluezObjects.h"

namespace platform {

namespace {

// The smallest MTU the protocol allows: below it no value fits.
constexpr std::int64_t kMinimumMTU = 23;
// Both bounds are inclusive in mtuOf: 23 and 517 pass, 22 and 518 give nothing.
constexpr std::int64_t kMaximumMTU = 517;

// Combines the bits of the flags it knows; {"read", "notify"} gives the read and notify bits.
// Names are compared whole, so "write-without-response" does not also set the write bit. Unknown
// flags add nothing and repeated ones change nothing.
CBCharacteristicProperties propertiesOfFlags(const std::vector<std::string>& flags) {
  static constexpr std::array<std::pair<std::string_view, CBCharacteristicProperties>, 6> kFlags = {
      {{"broadcast", CBCharacteristicPropertyBroadcast},
       {"read", CBCharacteristicPropertyRead},
       {"write-without-response", CBCharacteristicPropertyWriteWithoutResponse},
       {"write", CBCharacteristicPropertyWrite},
       {"notify", CBCharacteristicPropertyNotify},
       {"indicate", CBCharacteristicPropertyIndicate}}};
  CBCharacteristicProperties properties = 0;
  for (const std::string& flag : flags) {
    for (const auto& [name, bit] : kFlags) {
      if (flag == name) {
        properties |= bit;
      }
    }
  }
  return properties;
}

std::optional<CBUUID> uuidOf(const BluezProperties& properties) {
  const auto text = BluezObjects::get<std::string>(&properties, "UUID");
  return text ? CBUUID::fromString(*text) : std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> BluezParsing::handleOfPath(std::string_view path,
                                                        std::string_view kind) {
  // Only the last path part counts, so ".../service000c/char000d" is a "char" and not a "service".
  // A path without a slash is taken whole.
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Exactly four characters must follow the kind. Four hex digits reach at most 0xFFFF, so the
  // number cannot overflow the 16-bit handle.
  if (!last.starts_with(kind) || last.size() != kind.size() + 4) {
    return std::nullopt;
  }
  std::uint16_t handle = 0;
  const auto digits = last.substr(kind.size());
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), handle, 16);
  // from_chars stops at the first character that is no hex digit, so the end check is what rejects
  // "00g1"; "000c" is read to its end and gives 12.
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return handle;
}

std::vector<CBUUID> BluezParsing::uuidsOf(const BluezProperties& device) {
  std::vector<CBUUID> uuids;
  for (const std::string& text : BluezObjects::get<std::vector<std::string>>(&device, "UUIDs")
                                     .value_or(std::vector<std::string>{})) {
    // A text that does not parse is skipped without losing the others, whose order is kept.
    if (auto uuid = CBUUID::fromString(text)) {
      uuids.push_back(*uuid);
    }
  }
  return uuids;
}

AdvertisementData BluezParsing::advertisementOf(const BluezProperties& device) {
  AdvertisementData data;
  if (auto name = BluezObjects::get<std::string>(&device, "Name")) {
    data[CBAdvertisementDataLocalNameKey] = *name;
  }
  if (auto uuids = uuidsOf(device); !uuids.empty()) {
    data[CBAdvertisementDataServiceUUIDsKey] = uuids;
  }
  if (auto power = BluezObjects::get<std::int64_t>(&device, "TxPower")) {
    data[CBAdvertisementDataTxPowerLevelKey] = *power;
  }
  if (auto makers =
          BluezObjects::get<std::map<std::uint16_t, ByteData>>(&device, "ManufacturerData");
      makers && !makers->empty()) {
    ByteData raw;
    // The map is sorted by company, which fixes the order of the entries. Company 0x1234 with the
    // data 01 02 becomes 34 12 01 02; no length or separator marks where the next entry starts.
    for (const auto& [company, bytes] : *makers) {
      raw.push_back(static_cast<std::uint8_t>(company & 0xFF));
      raw.push_back(static_cast<std::uint8_t>(company >> 8));
      raw.insert(raw.end(), bytes.begin(), bytes.end());
    }
    data[CBAdvertisementDataManufacturerDataKey] = raw;
  }
  if (auto services = BluezObjects::get<std::map<std::string, ByteData>>(&device, "ServiceData")) {
    std::map<CBUUID, ByteData> byService;
    for (const auto& [text, bytes] : *services) {
      if (auto uuid = CBUUID::fromString(text)) {
        byService[*uuid] = bytes;
      }
    }
    // Entries with unreadable UUIDs were skipped, so the map can be empty here even if the
    // property was not; the key is then left out.
    if (!byService.empty()) {
      data[CBAdvertisementDataServiceDataKey] = byService;
    }
  }
  return data;
}

std::optional<CBBackendService> BluezParsing::serviceOf(std::string_view path,
                                                        const BluezProperties& service) {
  const auto handle = handleOfPath(path, "service");
  const auto uuid = uuidOf(service);
  if (!handle || !uuid) {
    return std::nullopt;
  }
  return CBBackendService{*handle, *uuid};
}

std::optional<CBBackendCharacteristic> BluezParsing::characteristicOf(
    std::string_view path, const BluezProperties& characteristic) {
  const auto handle = handleOfPath(path, "char");
  const auto uuid = uuidOf(characteristic);
  if (!handle || !uuid) {
    return std::nullopt;
  }
  const auto flags = BluezObjects::get<std::vector<std::string>>(&characteristic, "Flags");
  // Missing flags do not reject the characteristic: it is returned with no property bits set.
  return CBBackendCharacteristic{*handle, *uuid,
                                 propertiesOfFlags(flags.value_or(std::vector<std::string>{}))};
}

std::optional<std::size_t> BluezParsing::mtuOf(const BluezProperties& characteristic) {
  const auto mtu = BluezObjects::get<std::int64_t>(&characteristic, "MTU");
  if (!mtu || *mtu < kMinimumMTU || *mtu > kMaximumMTU) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(*mtu);
}

std::string BluezParsing::uuidText(const CBUUID& uuid) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < uuid.data().size(); ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, which groups the digits 8-4-4-4-12. Sixteen bytes
    // give 32 digits and 4 hyphens, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text.push_back('-');
    }
    text.push_back(kDigits[uuid.data()[i] >> 4]);
    text.push_back(kDigits[uuid.data()[i] & 0x0F]);
  }
  return text;
}

}  // namespace platform
