#pragma once

#include <cstdint>

#include "KLYBLELibrary/Export.h"
#include "KLYBLELibrary/ItemDictionary.h"

namespace kly {

// Send-buffer and modem-line state from a 0x88 status packet; each field is 0 or 1.
struct KLYBLELIBRARY_EXPORT ModemNotifyItem {
  std::int64_t uptSendEmpty = 0;
  std::int64_t uptSendFull = 0;
  std::int64_t modemChange = 0;
  std::int64_t modemDcd = 0;
  std::int64_t modemRi = 0;
  std::int64_t modemDsr = 0;
  std::int64_t modemCts = 0;

  // Clears every field (the map is not read).
  ModemNotifyItem& initWithDict(const ItemDictionary& dict);
  static ModemNotifyItem dataWithDict(const ItemDictionary& dict);

  friend bool operator==(const ModemNotifyItem&, const ModemNotifyItem&) = default;
};

}  // namespace kly
