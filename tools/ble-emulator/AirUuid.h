#pragma once

#include <cstdint>
#include <optional>

#include "platform/bluetooth/CBUUID.h"
#include "platform/foundation/ByteData.h"

namespace bleemu {

// UUIDs as the air protocols carry them: little-endian, and as short as the Bluetooth base UUID
// allows (16 bits; 32 bits in advertising data only).
std::optional<std::uint16_t> uuid16Of(const platform::CBUUID& uuid);
std::optional<std::uint32_t> uuid32Of(const platform::CBUUID& uuid);
platform::ByteData uuid128Of(const platform::CBUUID& uuid);
platform::CBUUID uuidOf16(std::uint16_t value);

// The attribute protocol's form: two bytes for a 16-bit UUID, sixteen otherwise.
platform::ByteData attFormOf(const platform::CBUUID& uuid);
// Reads two or sixteen bytes; nothing for any other length.
std::optional<platform::CBUUID> uuidOfAttForm(const platform::ByteData& bytes);

}  // namespace bleemu
