/*
 * Checks how BluezParsing turns the daemon's properties and object paths into typed values. Each
 * case hands it literal data, so no bus, daemon or loop takes part. Input that is out of range, of
 * the wrong type or malformed has to yield no value.
 */
#include <gtest/gtest.h>

#include "platform/bluetooth/bluez/BluezParsing.h"

namespace platform::testing {
namespace {

TEST(BluezParsing, EveryManufacturerEntryIsKeptAsAdvertised) {
  const BluezProperties device = {
      {"Name", std::string("BX726-1")},
      {"ManufacturerData",
       std::map<std::uint16_t, ByteData>{{0x004C, {0x02, 0x15}}, {0x0059, {0xBE}}}},
  };
  const AdvertisementData advertisement = BluezParsing::advertisementOf(device);
  EXPECT_EQ(advertisement.at(CBAdvertisementDataLocalNameKey),
            AdvertisementValue(std::string("BX726-1")));
  // Entries are joined by ascending id, each id low byte first and then its data: 0x004C with 02
  // 15 gives 4C 00 02 15, and 0x0059 with BE adds 59 00 BE.
  EXPECT_EQ(advertisement.at(CBAdvertisementDataManufacturerDataKey),
            AdvertisementValue(ByteData{0x4C, 0x00, 0x02, 0x15, 0x59, 0x00, 0xBE}));
}

TEST(BluezParsing, OnlyAUsableMTUAndWellFormedObjectPathsAreTrusted) {
  // 23 is accepted and 22 is not; a string is refused even when it spells a usable number.
  const std::pair<BluezValue, std::optional<std::size_t>> mtus[] = {
      {std::int64_t{247}, 247},           {std::int64_t{23}, 23},
      {std::int64_t{22}, std::nullopt},   {std::int64_t{70000}, std::nullopt},
      {std::string("247"), std::nullopt},
  };
  for (const auto& [value, mtu] : mtus) {
    EXPECT_EQ(BluezParsing::mtuOf({{"MTU", value}}), mtu);
  }
  EXPECT_EQ(BluezParsing::mtuOf({}), std::nullopt);

  // The prefix must be followed by four hex digits, so char0d is too short and char000g is no
  // number.
  const std::pair<std::string, std::optional<std::uint16_t>> paths[] = {
      {"/org/bluez/hci0/dev_AA/service000c/char000d", 0x000d},
      {"char00ff", 0x00ff},
      {"/org/bluez/hci0/dev_AA/service000c/char0d", std::nullopt},
      {"/org/bluez/hci0/dev_AA/service000c/char000g", std::nullopt},
      {"/org/bluez/hci0/dev_AA/service000c/desc000e", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, handle] : paths) {
    EXPECT_EQ(BluezParsing::handleOfPath(path, "char"), handle) << path;
  }
  EXPECT_FALSE(BluezParsing::characteristicOf("/x/service000c/char000d",
                                              {{"Flags", std::vector<std::string>{"read"}}}));
}

}  // namespace
}  // namespace platform::testing
