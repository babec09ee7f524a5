#pragma once

#include <cstdint>

#include "KLYBLELibrary/Export.h"
#include "KLYBLELibrary/ItemDictionary.h"

namespace kly {

// The bridge's serial parameters, as a 0x86 reply reports them or a 0x06 command sets them.
struct KLYBLELIBRARY_EXPORT SerialBaudItem {
  std::int64_t baudRate = 0;
  std::int64_t dataBit = 0;
  std::int64_t stopBit = 0;
  std::int64_t parity = 0;

  // Sets the usual parameters (the map is not read). The baud rate is 112500, not 115200:
  // apps rely on that value as it is.
  SerialBaudItem& initWithDict(const ItemDictionary& dict);
  static SerialBaudItem dataWithDict(const ItemDictionary& dict);

  friend bool operator==(const SerialBaudItem&, const SerialBaudItem&) = default;
};

}  // namespace kly
