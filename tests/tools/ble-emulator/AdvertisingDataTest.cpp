// What the emulated controller reports of each simulated advertiser: the AD structures a
// peripheral would send for it, which bluetoothd turns into a device's properties.
#include <gtest/gtest.h>

#include "tools/ble-emulator/AdvertisingData.h"

namespace bleemu {
namespace {

using platform::ByteData;
using platform::CBUUID;

// Each case pairs one advertisement with the exact bytes expected, so the order of the structures
// is checked along with their content. A structure is a length byte, a type byte and the data, and
// the length counts the type: the seven letters of BX726-A give 0x08.
TEST(AdvertisingData, CarriesEveryFieldOfTheAdvertisement) {
  struct Case {
    const char* name;
    platform::AdvertisementData advertisement;
    ByteData expected;
  };
  // The flags come first in each case: 0x04 where IsConnectable is false, 0x06 where it is true
  // or, as in the third case, not given. UUIDs go least significant byte first, so FFF0 becomes F0
  // FF and the full UUID is reversed; the power -4 is the single byte 0xFC.
  const Case cases[] = {
      {"a bridge chip",
       {{platform::CBAdvertisementDataLocalNameKey, std::string("BX726-A")},
        {platform::CBAdvertisementDataServiceUUIDsKey,
         std::vector<CBUUID>{CBUUID::UUIDWithString("FFF0")}},
        {platform::CBAdvertisementDataIsConnectable, true}},
       {0x02, 0x01, 0x06, 0x08, 0x09, 'B', 'X', '7', '2', '6', '-', 'A', 0x03, 0x03, 0xF0, 0xFF}},
      {"a beacon that takes no connection",
       {{platform::CBAdvertisementDataManufacturerDataKey, ByteData{0x59, 0x00, 0xBE, 0xAC}},
        {platform::CBAdvertisementDataIsConnectable, false}},
       {0x02, 0x01, 0x04, 0x05, 0xFF, 0x59, 0x00, 0xBE, 0xAC}},
      {"power, service data and a full UUID",
       {{platform::CBAdvertisementDataTxPowerLevelKey, std::int64_t{-4}},
        {platform::CBAdvertisementDataServiceDataKey,
         std::map<CBUUID, ByteData>{{CBUUID::UUIDWithString("1809"), {0x0A, 0x01}}}},
        {platform::CBAdvertisementDataServiceUUIDsKey,
         std::vector<CBUUID>{CBUUID::UUIDWithString("51A0B1E0-0000-4000-8000-0000000726A0")}}},
       {0x02, 0x01, 0x06, 0x02, 0x0A, 0xFC, 0x11, 0x07, 0xA0, 0x26, 0x07, 0x00, 0x00, 0x00, 0x00,
        0x80, 0x00, 0x40, 0x00, 0x00, 0xE0, 0xB1, 0xA0, 0x51, 0x05, 0x16, 0x09, 0x18, 0x0A, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(advertisingDataOf(c.advertisement), c.expected);
  }
}

}  // namespace
}  // namespace bleemu
