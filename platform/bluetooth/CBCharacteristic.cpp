/*
 * Holds the last value of a characteristic behind a mutex and writes the characteristic out as
 * text. The peripheral stores values while other threads may read them, so each access to the
 * value takes the lock.
 */
#include "platform/bluetooth/CBCharacteristic.h"

#include <cstdint>

#include "platform/foundation/Description.h"

namespace platform {

CBCharacteristic::CBCharacteristic(CBUUID uuid, std::uint16_t handle,
                                   CBCharacteristicProperties properties,
                                   std::weak_ptr<CBService> service)
    : uuid_(uuid), handle_(handle), properties_(properties), service_(std::move(service)) {}

std::optional<ByteData> CBCharacteristic::value() const {
  // The copy returned is made while the lock is held, so a later setValue cannot change it.
  std::lock_guard lock(valueMutex_);
  return value_;
}

void CBCharacteristic::setValue(const ByteData& value) {
  std::lock_guard lock(valueMutex_);
  // Copied into the bytes held, whose storage a value of the same size reuses.
  value_ = value;
}

std::string describe(const CBCharacteristic& characteristic) {
  std::string text;
  appendDescription(text, characteristic);
  return text;
}

void appendDescription(std::string& out, const CBCharacteristic& characteristic) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  const auto properties = static_cast<std::uint32_t>(characteristic.properties());
  out += "<CBCharacteristic: UUID = ";
  out += characteristic.UUID().UUIDString();
  // At least two upper-case hex digits, as "%02X" writes them.
  out += ", properties = 0x";
  int shift = 28;
  // Skips leading zero digits but stops at shift 4, so two digits remain: 0 gives 00, 0x12 gives
  // 12 and 0x100 gives 100.
  while (shift > 4 && (properties >> shift) == 0)
    shift -= 4;
  for (; shift >= 0; shift -= 4)
    out += kDigits[(properties >> shift) & 0x0F];
  out += ", value = ";
  // Runs with the value's lock held, so the callback must not call value() or readValue() on this
  // characteristic.
  characteristic.readValue([&out](const std::optional<ByteData>& value) {
    if (value) {
      appendDescription(out, *value);
    } else {
      out += "(null)";
    }
  });
  out += characteristic.isNotifying() ? ", notifying = YES>" : ", notifying = NO>";
}

}  // namespace platform
