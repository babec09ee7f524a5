/*
 * Produces flow control and modem line records with every field 0, whatever the dictionary holds.
 */
#include "KLYBLELibrary/SerialModemItem.h"

namespace kly {

SerialModemItem& SerialModemItem::initWithDict(const ItemDictionary& /*dict*/) {
  *this = SerialModemItem();
  return *this;
}

SerialModemItem SerialModemItem::dataWithDict(const ItemDictionary& dict) {
  return SerialModemItem().initWithDict(dict);
}

}  // namespace kly
