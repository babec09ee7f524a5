#pragma once

#include <cstdint>

#include "KLYBLELibrary/Export.h"
#include "KLYBLELibrary/ItemDictionary.h"

namespace kly {

// Flow control and modem lines, as a 0x87 reply reports them or a 0x07 command sets them.
struct KLYBLELIBRARY_EXPORT SerialModemItem {
  std::uint8_t flow = 0;
  std::int64_t dtr = 0;
  std::int64_t rts = 0;

  // Clears every field (the map is not read).
  SerialModemItem& initWithDict(const ItemDictionary& dict);
  static SerialModemItem dataWithDict(const ItemDictionary& dict);

  friend bool operator==(const SerialModemItem&, const SerialModemItem&) = default;
};

}  // namespace kly
