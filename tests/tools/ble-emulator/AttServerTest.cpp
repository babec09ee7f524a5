// The emulated chip's GATT server, PDU by PDU, over a peripheral that records what it is asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tools/ble-emulator/AirUuid.h"
#include "tools/ble-emulator/AttServer.h"

namespace bleemu {
namespace {

using platform::ByteData;
using platform::CBCharacteristicWriteType;
using ::testing::ElementsAre;

class RecordingPeripheral final : public AttServer::Peripheral {
 public:
  struct Write {
    std::uint16_t handle;
    ByteData value;
    CBCharacteristicWriteType type;
    friend bool operator==(const Write&, const Write&) = default;
  };

  void read(std::uint16_t simHandle) override { reads.push_back(simHandle); }
  void write(std::uint16_t simHandle, const ByteData& value,
             CBCharacteristicWriteType type) override {
    writes.push_back({simHandle, value, type});
  }
  void subscribe(std::uint16_t simHandle, bool enabled) override {
    subscriptions.emplace_back(simHandle, enabled);
  }
  std::uint16_t mtu() const override { return 247; }

  std::vector<std::uint16_t> reads;
  std::vector<Write> writes;
  std::vector<std::pair<std::uint16_t, bool>> subscriptions;
};

// The bridge chip's table as the simulated radio reports it: service 1, FFF1 (notify) 2,
// FFF2 (write, write without response) 3, FFF3 (notify, write) 4. On the air, after the GAP
// service (1 to 5): FFF0 6, FFF1 7/8 and its configuration 9, FFF2 10/11, FFF3 12/13 and 14.
std::vector<SimServiceTable> bridgeTable() {
  using platform::CBUUID;
  return {{{1, CBUUID::UUIDWithString("FFF0")},
           {{2, CBUUID::UUIDWithString("FFF1"), platform::CBCharacteristicPropertyNotify},
            {3, CBUUID::UUIDWithString("FFF2"),
             platform::CBCharacteristicPropertyWrite |
                 platform::CBCharacteristicPropertyWriteWithoutResponse},
            {4, CBUUID::UUIDWithString("FFF3"),
             platform::CBCharacteristicPropertyNotify | platform::CBCharacteristicPropertyWrite}}}};
}

class AttServerTest : public ::testing::Test {
 protected:
  AttServerTest()
      : server(AttDatabase("BX726-A", bridgeTable()), peripheral,
               [this](const ByteData& pdu) { sent.push_back(pdu); }) {}

  // What the server answers to `pdu`, and forgets it.
  std::vector<ByteData> exchange(const ByteData& pdu) {
    server.received(pdu);
    return std::exchange(sent, {});
  }

  RecordingPeripheral peripheral;
  std::vector<ByteData> sent;
  AttServer server;
};

TEST_F(AttServerTest, TheMtuIsTheSmallerOfBothAndBoundsNotifications) {
  EXPECT_THAT(exchange({0x02, 0x05, 0x02}), ElementsAre(ByteData{0x03, 0xF7, 0x00}));  // 517, 247
  EXPECT_EQ(server.mtu(), 247);
  ASSERT_THAT(exchange({0x12, 0x09, 0x00, 0x01, 0x00}), ElementsAre());  // notifications on
  server.subscriptionAnswered(2, std::nullopt);
  sent.clear();
  server.valueReported(2, ByteData(300, 0xAB), std::nullopt);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 247u);  // opcode, handle and MTU - 3 bytes
  EXPECT_EQ(ByteData(sent[0].begin(), sent[0].begin() + 3), (ByteData{0x1B, 0x08, 0x00}));
}

// The client's discovery over the whole table, as BlueZ runs it, ending in Attribute Not Found.
TEST_F(AttServerTest, DiscoveryFindsServicesCharacteristicsAndDescriptors) {
  exchange({0x02, 0x05, 0x02});
  EXPECT_THAT(exchange({0x10, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x28}),
              ElementsAre(ByteData{0x11, 0x06, 0x01, 0x00, 0x05, 0x00, 0x00, 0x18, 0x06, 0x00, 0x0E,
                                   0x00, 0xF0, 0xFF}));
  EXPECT_THAT(exchange({0x10, 0x0F, 0x00, 0xFF, 0xFF, 0x00, 0x28}),
              ElementsAre(ByteData{0x01, 0x10, 0x0F, 0x00, 0x0A}));
  EXPECT_THAT(
      exchange({0x08, 0x06, 0x00, 0x0E, 0x00, 0x03, 0x28}),
      ElementsAre(ByteData{0x09, 0x07, 0x07, 0x00, 0x10, 0x08, 0x00, 0xF1, 0xFF, 0x0A, 0x00, 0x0C,
                           0x0B, 0x00, 0xF2, 0xFF, 0x0C, 0x00, 0x18, 0x0D, 0x00, 0xF3, 0xFF}));
  EXPECT_THAT(exchange({0x04, 0x09, 0x00, 0x09, 0x00}),
              ElementsAre(ByteData{0x05, 0x01, 0x09, 0x00, 0x02, 0x29}));
  EXPECT_THAT(exchange({0x06, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x28, 0xF0, 0xFF}),
              ElementsAre(ByteData{0x07, 0x06, 0x00, 0x0E, 0x00}));
  // Bad ranges and grouping types.
  EXPECT_THAT(exchange({0x04, 0x05, 0x00, 0x04, 0x00}),
              ElementsAre(ByteData{0x01, 0x04, 0x05, 0x00, 0x01}));
  EXPECT_THAT(exchange({0x10, 0x01, 0x00, 0xFF, 0xFF, 0x03, 0x28}),
              ElementsAre(ByteData{0x01, 0x10, 0x01, 0x00, 0x10}));
}

// Requests to the chip's values wait for the peripheral; its errors are the client's.
TEST_F(AttServerTest, ReadsAndWritesGoToThePeripheralAndWaitForItsAnswer) {
  EXPECT_THAT(exchange({0x0A, 0x03, 0x00}),
              ElementsAre(ByteData{0x0B, 'B', 'X', '7', '2', '6', '-', 'A'}));  // device name
  EXPECT_THAT(exchange({0x0A, 0x0B, 0x00}), ElementsAre());
  EXPECT_THAT(peripheral.reads, ElementsAre(3));
  // A request behind the pending one waits its turn.
  EXPECT_THAT(exchange({0x12, 0x0D, 0x00, 0x07, 0x00}), ElementsAre());
  EXPECT_TRUE(peripheral.writes.empty());
  server.valueReported(3, {}, 0x02);
  EXPECT_THAT(std::exchange(sent, {}), ElementsAre(ByteData{0x01, 0x0A, 0x0B, 0x00, 0x02}));
  EXPECT_THAT(peripheral.writes, ElementsAre(RecordingPeripheral::Write{
                                     4, {0x07, 0x00}, CBCharacteristicWriteType::withResponse}));
  server.writeAnswered(4, 0x80);
  EXPECT_THAT(std::exchange(sent, {}), ElementsAre(ByteData{0x01, 0x12, 0x0D, 0x00, 0x80}));
  // A command passes at once and is never answered; to a declaration it is dropped.
  EXPECT_THAT(exchange({0x52, 0x0B, 0x00, 0x01, 0x02}), ElementsAre());
  EXPECT_THAT(exchange({0x52, 0x0A, 0x00, 0x01}), ElementsAre());
  EXPECT_EQ(
      peripheral.writes.back(),
      (RecordingPeripheral::Write{3, {0x01, 0x02}, CBCharacteristicWriteType::withoutResponse}));
  EXPECT_EQ(peripheral.writes.size(), 2u);
  // Declarations are not written; unknown requests are not supported.
  EXPECT_THAT(exchange({0x12, 0x0A, 0x00, 0x01}),
              ElementsAre(ByteData{0x01, 0x12, 0x0A, 0x00, 0x03}));
  EXPECT_THAT(exchange({0x0E, 0x03, 0x00, 0x05, 0x00}),
              ElementsAre(ByteData{0x01, 0x0E, 0x00, 0x00, 0x06}));
}

TEST_F(AttServerTest, NotificationsFlowOnlyWhileTheClientConfigurationAsksForThem) {
  server.valueReported(2, {0x01}, std::nullopt);
  EXPECT_TRUE(sent.empty());
  EXPECT_THAT(exchange({0x12, 0x09, 0x00, 0x01, 0x00}), ElementsAre());
  EXPECT_THAT(peripheral.subscriptions, ElementsAre(std::make_pair(std::uint16_t{2}, true)));
  server.subscriptionAnswered(2, std::nullopt);
  EXPECT_THAT(exchange({0x0A, 0x09, 0x00}),
              ElementsAre(ByteData{0x13}, ByteData{0x0B, 0x01, 0x00}));
  server.valueReported(2, {0x01, 0x02}, std::nullopt);
  EXPECT_THAT(std::exchange(sent, {}), ElementsAre(ByteData{0x1B, 0x08, 0x00, 0x01, 0x02}));
  EXPECT_THAT(exchange({0x12, 0x09, 0x00, 0x00}),
              ElementsAre(ByteData{0x01, 0x12, 0x09, 0x00, 0x0D}));  // a bad length
}

// A write longer than one PDU: the prepared parts become one write of the whole value.
TEST_F(AttServerTest, PreparedWritesAreExecutedAsOneWriteAndChecked) {
  const ByteData part(200, 0x11);
  auto prepare = [&](std::uint16_t offset, const ByteData& bytes) {
    ByteData pdu{0x16, 0x0D, 0x00, static_cast<std::uint8_t>(offset),
                 static_cast<std::uint8_t>(offset >> 8)};
    pdu.insert(pdu.end(), bytes.begin(), bytes.end());
    const auto answer = exchange(pdu);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0][0], 0x17);
    EXPECT_EQ(ByteData(answer[0].begin() + 1, answer[0].end()),
              ByteData(pdu.begin() + 1, pdu.end()));
  };
  prepare(0, part);
  prepare(200, part);
  EXPECT_THAT(exchange({0x18, 0x01}), ElementsAre());
  ASSERT_EQ(peripheral.writes.size(), 1u);
  EXPECT_EQ(peripheral.writes[0].value, ByteData(400, 0x11));
  server.writeAnswered(4, std::nullopt);
  EXPECT_THAT(std::exchange(sent, {}), ElementsAre(ByteData{0x19}));

  struct Case {
    const char* name;
    std::vector<std::uint16_t> offsets;
    std::uint8_t error;
  };
  const Case cases[] = {
      {"a gap between the parts", {0, 300}, 0x07},
      {"more than an attribute holds", {0, 200, 400}, 0x0D},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto offset : c.offsets) {
      prepare(offset, part);
    }
    EXPECT_THAT(exchange({0x18, 0x01}), ElementsAre(ByteData{0x01, 0x18, 0x0D, 0x00, c.error}));
  }
  EXPECT_EQ(peripheral.writes.size(), 1u);
  prepare(0, part);
  EXPECT_THAT(exchange({0x18, 0x00}), ElementsAre(ByteData{0x19}));  // cancelled
  EXPECT_THAT(exchange({0x16, 0x03, 0x00, 0x00, 0x00, 0x01}),
              ElementsAre(ByteData{0x01, 0x16, 0x03, 0x00, 0x03}));  // the device name
}

}  // namespace
}  // namespace bleemu
