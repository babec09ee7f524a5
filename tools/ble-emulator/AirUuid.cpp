/*
 * Converts UUIDs between the big-endian sixteen bytes of CBUUID and the little-endian forms sent
 * over the air. A UUID shortens only when its last twelve bytes equal those of the Bluetooth base
 * UUID, which inBase() tests; the first four bytes then carry the short value. uuidOfAttForm()
 * undoes attFormOf().
 */
#include "tools/ble-emulator/AirUuid.h"

#include <algorithm>

namespace bleemu {

namespace {

// 00000000-0000-1000-8000-00805F9B34FB
constexpr platform::CBUUID::Bytes kBase = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

bool inBase(const platform::CBUUID& uuid) {
  return std::equal(kBase.begin() + 4, kBase.end(), uuid.data().begin() + 4);
}

}  // namespace

std::optional<std::uint16_t> uuid16Of(const platform::CBUUID& uuid) {
  const auto& b = uuid.data();
  // 0000180D in front of the base has b[0] and b[1] zero and gives 0x180D; a UUID with either set
  // needs 32 bits.
  if (!inBase(uuid) || b[0] != 0 || b[1] != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(b[2] << 8 | b[3]);
}

std::optional<std::uint32_t> uuid32Of(const platform::CBUUID& uuid) {
  const auto& b = uuid.data();
  if (!inBase(uuid)) {
    return std::nullopt;
  }
  // Widened before shifting, because b[0] << 24 as an int could reach the sign bit.
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

platform::ByteData uuid128Of(const platform::CBUUID& uuid) {
  return platform::ByteData(uuid.data().rbegin(), uuid.data().rend());
}

platform::CBUUID uuidOf16(std::uint16_t value) {
  platform::CBUUID::Bytes bytes = kBase;
  bytes[2] = static_cast<std::uint8_t>(value >> 8);
  bytes[3] = static_cast<std::uint8_t>(value);
  return platform::CBUUID::fromBytes(bytes);
}

platform::ByteData attFormOf(const platform::CBUUID& uuid) {
  if (const auto short16 = uuid16Of(uuid)) {
    // 0x2A00 goes out as 00 2A. A UUID that needs 32 bits has no short form here and takes all
    // sixteen bytes.
    return {static_cast<std::uint8_t>(*short16), static_cast<std::uint8_t>(*short16 >> 8)};
  }
  return uuid128Of(uuid);
}

std::optional<platform::CBUUID> uuidOfAttForm(const platform::ByteData& bytes) {
  if (bytes.size() == 2) {
    return uuidOf16(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
  }
  if (bytes.size() == 16) {
    platform::CBUUID::Bytes big{};
    std::reverse_copy(bytes.begin(), bytes.end(), big.begin());
    return platform::CBUUID::fromBytes(big);
  }
  return std::nullopt;
}

}  // namespace bleemu
