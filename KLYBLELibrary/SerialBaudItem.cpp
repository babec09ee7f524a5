/*
 * Fills serial parameter records with fixed defaults, whatever the dictionary holds; dataWithDict
 * applies them to a fresh record.
 */
#include "KLYBLELibrary/SerialBaudItem.h"

namespace kly {

SerialBaudItem& SerialBaudItem::initWithDict(const ItemDictionary& /*dict*/) {
  baudRate = 112500;
  dataBit = 8;
  stopBit = 1;
  parity = 0;
  return *this;
}

SerialBaudItem SerialBaudItem::dataWithDict(const ItemDictionary& dict) {
  return SerialBaudItem().initWithDict(dict);
}

}  // namespace kly
