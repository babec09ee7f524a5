/*
 * Produces modem status records with every field 0, whatever the dictionary passed in holds.
 */
#include "KLYBLELibrary/ModemNotifyItem.h"

namespace kly {

ModemNotifyItem& ModemNotifyItem::initWithDict(const ItemDictionary& /*dict*/) {
  *this = ModemNotifyItem();
  return *this;
}

ModemNotifyItem ModemNotifyItem::dataWithDict(const ItemDictionary& dict) {
  return ModemNotifyItem().initWithDict(dict);
}

}  // namespace kly
