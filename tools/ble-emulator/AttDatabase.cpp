/*
 * Builds the flat attribute table that a client discovers, and finds entries in it by handle or by
 * the simulated characteristic behind them. The constructor appends through Builder, whose handles
 * are the table size plus one, so the attribute with handle h sits at index h - 1 and find() needs
 * no search. The table does not grow after construction, so pointers from the lookups stay valid
 * while the database stays in place.
 */
#include "tools/ble-emulator/AttDatabase.h"

#include "tools/ble-emulator/AirUuid.h"
#include "tools/ble-emulator/LittleEndian.h"

namespace bleemu {

namespace {

// GATT attribute types (Assigned Numbers, section 3.5 and 3.8).
constexpr std::uint16_t kPrimaryService = 0x2800;
constexpr std::uint16_t kCharacteristic = 0x2803;
constexpr std::uint16_t kClientConfiguration = 0x2902;
constexpr std::uint16_t kGapService = 0x1800;
constexpr std::uint16_t kDeviceName = 0x2A00;
constexpr std::uint16_t kAppearance = 0x2A01;

// Appends attributes in handle order. Places are returned as indexes and not as pointers, because
// a later push_back may move the vector's elements.
class Builder {
 public:
  explicit Builder(std::vector<Attribute>& out) : out_(out) {}

  std::size_t service(const platform::CBUUID& uuid) {
    out_.push_back(
        {next(), uuidOf16(kPrimaryService), Attribute::Kind::service, attFormOf(uuid), 0, 0, 0});
    return out_.size() - 1;
  }
  // A declaration and its value; returns the value's place.
  std::size_t characteristic(const platform::CBUUID& uuid,
                             platform::CBCharacteristicProperties properties,
                             Attribute::Kind kind) {
    const std::uint16_t declaration = next();
    PacketWriter value;
    // The value attribute is pushed right after this one, so its handle is known already: a
    // declaration at 2 announces its value at 3.
    value.u8(static_cast<std::uint8_t>(properties))
        .u16(static_cast<std::uint16_t>(declaration + 1))
        .bytes(attFormOf(uuid));
    out_.push_back({declaration, uuidOf16(kCharacteristic), Attribute::Kind::characteristic,
                    value.data(), 0, 0, properties});
    out_.push_back({next(), uuid, kind, {}, 0, 0, properties});
    return out_.size() - 1;
  }
  void configuration(std::uint16_t simHandle, platform::CBCharacteristicProperties properties) {
    out_.push_back({next(),
                    uuidOf16(kClientConfiguration),
                    Attribute::Kind::clientConfiguration,
                    {0, 0},
                    0,
                    simHandle,
                    properties});
  }
  // Call it once the service's last attribute is in. A service without characteristics ends at its
  // own handle.
  void endService(std::size_t at) { out_[at].groupEnd = out_.back().handle; }

 private:
  std::uint16_t next() { return static_cast<std::uint16_t>(out_.size() + 1); }

  std::vector<Attribute>& out_;
};

}  // namespace

AttDatabase::AttDatabase(const std::string& deviceName,
                         const std::vector<SimServiceTable>& services) {
  Builder build(attributes_);
  // GAP takes handles 1 to 5: service 1, name 2 and 3, appearance 4 and 5. The first simulated
  // service therefore starts at 6, and its first characteristic has its declaration at 7 and its
  // value at 8.
  const std::size_t gap = build.service(uuidOf16(kGapService));
  const auto name = build.characteristic(
      uuidOf16(kDeviceName), platform::CBCharacteristicPropertyRead, Attribute::Kind::fixed);
  attributes_[name].value.assign(deviceName.begin(), deviceName.end());
  const auto appearance = build.characteristic(
      uuidOf16(kAppearance), platform::CBCharacteristicPropertyRead, Attribute::Kind::fixed);
  attributes_[appearance].value = {0x00, 0x00};  // unknown
  build.endService(gap);

  for (const auto& table : services) {
    const std::size_t service = build.service(table.service.uuid);
    for (const auto& c : table.characteristics) {
      // The bytes of a simulated value stay empty here; the server asks the peripheral for them.
      const auto value = build.characteristic(c.uuid, c.properties, Attribute::Kind::value);
      attributes_[value].simHandle = c.handle;
      if ((c.properties & (platform::CBCharacteristicPropertyNotify |
                           platform::CBCharacteristicPropertyIndicate)) != 0) {
        build.configuration(c.handle, c.properties);
      }
    }
    build.endService(service);
  }
}

Attribute* AttDatabase::find(std::uint16_t handle) {
  return handle >= 1 && handle <= attributes_.size() ? &attributes_[handle - 1] : nullptr;
}

Attribute* AttDatabase::valueOf(std::uint16_t simHandle) {
  for (auto& a : attributes_) {
    // The kind must match too, because the client configuration carries the same simHandle.
    if (a.kind == Attribute::Kind::value && a.simHandle == simHandle) {
      return &a;
    }
  }
  return nullptr;
}

// Null also for a characteristic that neither notifies nor indicates, as it gets no descriptor.
Attribute* AttDatabase::configurationOf(std::uint16_t simHandle) {
  for (auto& a : attributes_) {
    if (a.kind == Attribute::Kind::clientConfiguration && a.simHandle == simHandle) {
      return &a;
    }
  }
  return nullptr;
}

}  // namespace bleemu
