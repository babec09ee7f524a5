/*
 * Checks the text that CBAdvertisementData shows for advertisement keys and for the values stored
 * under them. A dictionary with mixed value types is queried key by key, so the key decides how
 * its value is formatted. Missing values, values of the wrong type and empty lists are then
 * queried to fix what is shown when there is nothing to format.
 */
#include <gtest/gtest.h>

#include "KLYBLELibrary/CBAdvertisementData.h"

namespace kly {
namespace {

using namespace platform;

TEST(CBAdvertisementData, NamesEveryKey) {
  // Known keys have a readable name; one outside the table comes back unchanged, as the
  // kCBAdvDataAppleMfgData row shows.
  const std::pair<std::string, std::string> names[] = {
      {CBAdvertisementDataLocalNameKey, "Local Name"},
      {CBAdvertisementDataTxPowerLevelKey, "Tx Power Level"},
      {CBAdvertisementDataServiceUUIDsKey, "Service UUIDs"},
      {CBAdvertisementDataServiceDataKey, "Service Data"},
      {CBAdvertisementDataManufacturerDataKey, "Manufacturer Data"},
      {CBAdvertisementDataOverflowServiceUUIDsKey, "Overflow Service UUIDs"},
      {CBAdvertisementDataIsConnectable, "Device is Connectable"},
      {CBAdvertisementDataSolicitedServiceUUIDsKey, "Solicited Service UUIDs"},
      {"kCBAdvDataAppleMfgData", "kCBAdvDataAppleMfgData"},
      {"", ""},
  };
  for (const auto& [key, name] : names) {
    EXPECT_EQ(CBAdvertisementData::getAdvertisementDataName(key), name);
  }
}

TEST(CBAdvertisementData, DisplaysEachValue) {
  const auto fff0 = CBUUID::UUIDWithString("FFF0");
  const auto ffe0 = CBUUID::UUIDWithString("FFE0");
  // One dictionary holds a value for each key queried below, so a key that displays nothing does
  // so by rule and not because its value is absent.
  const AdvertisementData data = {
      {CBAdvertisementDataLocalNameKey, std::string("BX7261 bridge")},
      {CBAdvertisementDataTxPowerLevelKey, std::int64_t{-12}},
      {CBAdvertisementDataServiceUUIDsKey, std::vector<CBUUID>{fff0, ffe0}},
      {CBAdvertisementDataServiceDataKey,
       std::map<CBUUID, ByteData>{{fff0, {0x0A, 0xFF}}, {ffe0, {}}}},
      {CBAdvertisementDataManufacturerDataKey, ByteData{1, 2, 3}},
      {CBAdvertisementDataOverflowServiceUUIDsKey, std::vector<CBUUID>{fff0}},
      {CBAdvertisementDataIsConnectable, true},
      {CBAdvertisementDataSolicitedServiceUUIDsKey, std::vector<CBUUID>{fff0}},
      {"other", std::string("x")},
  };
  // Service data come out in the map's key order, FFE0 before FFF0, although FFF0 is inserted
  // first. Each entry carries its length and lower-case hex and ends with a semicolon, so 0A FF
  // becomes {length=2,bytes=0x0aff}. Manufacturer data show their byte count and not their
  // content.
  const std::pair<std::string, std::string> texts[] = {
      {CBAdvertisementDataLocalNameKey, "BX7261 bridge"},
      {CBAdvertisementDataTxPowerLevelKey, "-12"},
      {CBAdvertisementDataServiceUUIDsKey, "FFF0,FFE0"},
      {CBAdvertisementDataServiceDataKey,
       "{FFE0={length=0,bytes=0x};FFF0={length=2,bytes=0x0aff};}"},
      {CBAdvertisementDataManufacturerDataKey, "3 bytes"},
      {CBAdvertisementDataOverflowServiceUUIDsKey, ""},
      {CBAdvertisementDataIsConnectable, "true"},
      {CBAdvertisementDataSolicitedServiceUUIDsKey, ""},
      {"other", ""},
  };
  for (const auto& [key, text] : texts) {
    EXPECT_EQ(CBAdvertisementData::getAdvertisementDataStringValue(data, key), text) << key;
  }
}

TEST(CBAdvertisementData, DisplaysMissingAndSmallValues) {
  const AdvertisementData empty;
  // Absent manufacturer data are counted as zero bytes, while the keys in the loop below give no
  // text when absent.
  EXPECT_EQ(CBAdvertisementData::getAdvertisementDataStringValue(
                empty, CBAdvertisementDataManufacturerDataKey),
            "0 bytes");
  for (const auto& key : {CBAdvertisementDataLocalNameKey, CBAdvertisementDataTxPowerLevelKey,
                          CBAdvertisementDataServiceUUIDsKey, CBAdvertisementDataServiceDataKey,
                          CBAdvertisementDataIsConnectable}) {
    EXPECT_EQ(CBAdvertisementData::getAdvertisementDataStringValue(empty, key), "") << key;
  }

  // The UUID ends in 34FC where the Bluetooth base UUID ends in 34FB. It is therefore no 16-bit
  // UUID in long form, and must be shown in full rather than shortened to FFF0.
  const AdvertisementData small = {
      {CBAdvertisementDataServiceUUIDsKey,
       std::vector<CBUUID>{CBUUID::UUIDWithString("0000FFF0-0000-1000-8000-00805F9B34FC")}},
      {CBAdvertisementDataIsConnectable, false},
      // A value of another kind than the key carries is not displayed.
      {CBAdvertisementDataLocalNameKey, std::int64_t{7}},
  };
  EXPECT_EQ(CBAdvertisementData::getAdvertisementDataStringValue(
                small, CBAdvertisementDataServiceUUIDsKey),
            "0000FFF0-0000-1000-8000-00805F9B34FC");
  // A stored false has its own text, which keeps it apart from a missing flag.
  EXPECT_EQ(
      CBAdvertisementData::getAdvertisementDataStringValue(small, CBAdvertisementDataIsConnectable),
      "false");
  EXPECT_EQ(
      CBAdvertisementData::getAdvertisementDataStringValue(small, CBAdvertisementDataLocalNameKey),
      "");
  // Here the key is present with an empty list, so the joining of UUIDs has to cope with no first
  // element.
  const AdvertisementData noServices = {
      {CBAdvertisementDataServiceUUIDsKey, std::vector<CBUUID>{}}};
  EXPECT_EQ(CBAdvertisementData::getAdvertisementDataStringValue(
                noServices, CBAdvertisementDataServiceUUIDsKey),
            "");
}

}  // namespace
}  // namespace kly
