/*
 * Gives each ability its own bit, so that sets are joined with | and tested with &: 0x12 is 0x02 |
 * 0x10, which means read and notify.
 */
#pragma once

#include <cstdint>

namespace platform {

// Bit set of what a characteristic allows.
using CBCharacteristicProperties = std::uint32_t;

inline constexpr CBCharacteristicProperties CBCharacteristicPropertyBroadcast = 0x01;
inline constexpr CBCharacteristicProperties CBCharacteristicPropertyRead = 0x02;
// Separate from the plain write bit; 0x0C means both kinds are allowed.
inline constexpr CBCharacteristicProperties CBCharacteristicPropertyWriteWithoutResponse = 0x04;
inline constexpr CBCharacteristicProperties CBCharacteristicPropertyWrite = 0x08;
inline constexpr CBCharacteristicProperties CBCharacteristicPropertyNotify = 0x10;
inline constexpr CBCharacteristicProperties CBCharacteristicPropertyIndicate = 0x20;

}  // namespace platform
