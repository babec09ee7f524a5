/*
 * Checks byte for byte the command frames the library builds, the checksum that guards them and
 * the records it reads from packets. A built frame has a three-byte header whose last byte counts
 * what follows, its fields from offset 4 on, and a final byte with the low eight bits of the sum
 * from offset 3. Built frames are also fed to the checksum test and to a reader, so both sides
 * must agree on this layout.
 */
#include <gtest/gtest.h>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/CmdUtils.h"
#include "KLYBLELibrary/ParseUtils.h"

namespace kly {
namespace {

using platform::ByteData;

TEST(CmdUtils, BuildsTheSerialParameterFrame) {
  // 115200 is 0x0001C200, sent low byte first as 00 C2 01 00. The checksum is C2 + 01 + 08 + 01 =
  // CC.
  EXPECT_EQ(CmdUtils::cmdSetSerialBaud(115200, 8, 1, 0),
            (ByteData{0x06, 0x00, 0x09, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x08, 0x01, 0x00, 0xCC}));
  const SerialBaudItem defaults = SerialBaudItem::dataWithDict({});
  EXPECT_EQ(CmdUtils::cmdSetSerialBaud(defaults.baudRate, defaults.dataBit, defaults.stopBit,
                                       defaults.parity),
            (ByteData{0x06, 0x00, 0x09, 0x00, 0x74, 0xB7, 0x01, 0x00, 0x08, 0x01, 0x00, 0x35}));
}

TEST(CmdUtils, CutsWideArgumentsToTheirLowBits) {
  // The rate keeps its low 32 bits and the other arguments their low byte: 0x108 becomes 08, -1
  // and 0x1FF become FF. The sum, 0x2C9, is cut to C9.
  const ByteData frame = CmdUtils::cmdSetSerialBaud(0x1'0001'C200, 0x108, -1, 0x1FF);
  EXPECT_EQ(frame,
            (ByteData{0x06, 0x00, 0x09, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x08, 0xFF, 0xFF, 0xC9}));
  EXPECT_TRUE(ByteUtils::checkPacketSum(frame));
}

TEST(CmdUtils, BuildsTheModemLineFrame) {
  struct Case {
    std::uint8_t flow;
    std::int64_t dtr, rts;
    ByteData frame;
  };
  // Flow is reduced to 0 or 1, while dtr and rts keep their low byte: 0x100 turns into 00 and
  // 0x180 into 80.
  const Case cases[] = {
      {1, 1, 1, {0x07, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03}},
      {0, 0, 1, {0x07, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x01}},
      // Only the value 1 turns flow control on.
      {2, 0, 0, {0x07, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0xFF, 0x100, 0x180, {0x07, 0x00, 0x05, 0x00, 0x00, 0x00, 0x80, 0x80}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CmdUtils::cmdSetSerialModem(c.flow, c.dtr, c.rts), c.frame) << "flow " << int(c.flow);
  }
}

TEST(ByteUtils, ChecksumCoversOffsetThreeToTheEnd) {
  const ByteData frames[] = {
      CmdUtils::cmdSetSerialBaud(115200, 8, 1, 0),
      CmdUtils::cmdSetSerialModem(1, 1, 1),
      {0x88, 0x00, 0x04, 0x00, 0x05, 0xF0, 0xF5},
  };
  for (const ByteData& frame : frames) {
    ASSERT_TRUE(ByteUtils::checkPacketSum(frame));
    for (std::size_t i = 0; i < frame.size(); ++i) {
      ByteData changed = frame;
      changed[i] ^= 0x01;
      // Flipping the lowest bit moves the sum or the stored checksum by one, so a change from
      // offset 3 on must show. The first three bytes lie outside the sum.
      EXPECT_EQ(ByteUtils::checkPacketSum(changed), i < 3) << "byte " << i;
    }
  }
}

TEST(ByteUtils, ChecksumOfShortPackets) {
  EXPECT_FALSE(ByteUtils::checkPacketSum({}));
  // Four zero bytes fail although a zero sum would match zero; the five-byte packet below, with
  // one byte to sum, passes.
  EXPECT_FALSE(ByteUtils::checkPacketSum(ByteData{0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(ByteUtils::checkPacketSum(ByteData{0x88, 0x00, 0x00, 0x07, 0x07}));
  EXPECT_EQ(ByteUtils::completeSum(ByteData{0xFF, 0xFF, 0x03}), 0x01);
  EXPECT_EQ(ByteUtils::completeSum({}), 0);
}

TEST(ParseUtils, ReadsTheModemAndBufferStatus) {
  const ModemNotifyItem item =
      ParseUtils::paramsUptModem(ByteData{0x88, 0x00, 0x04, 0x00, 0x05, 0xF0, 0xF5});
  EXPECT_EQ(item.uptSendEmpty, 1);
  EXPECT_EQ(item.uptSendFull, 1);
  EXPECT_EQ(item.modemChange, 0);
  EXPECT_EQ(item.modemCts, 1);
  EXPECT_EQ(item.modemDsr, 1);
  EXPECT_EQ(item.modemRi, 1);
  EXPECT_EQ(item.modemDcd, 1);

  // Each bit on its own; bits outside the table are ignored.
  const ModemNotifyItem other =
      ParseUtils::paramsUptModem(ByteData{0x88, 0x00, 0x04, 0x00, 0xFA, 0x2F, 0x29});
  // In the upper half of 2F only bit 5 is set, which ties modemDsr to that bit.
  EXPECT_EQ(other, (ModemNotifyItem{.uptSendEmpty = 0,
                                    .uptSendFull = 0,
                                    .modemChange = 1,
                                    .modemDcd = 0,
                                    .modemRi = 0,
                                    .modemDsr = 1,
                                    .modemCts = 0}));
}

TEST(ParseUtils, ReadsSerialParametersAndModemLines) {
  const SerialBaudItem baud = ParseUtils::paramsSerialBaud(
      ByteData{0x86, 0x00, 0x09, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x02, 0xC8, 0xCD});
  EXPECT_EQ(baud, (SerialBaudItem{.baudRate = -1, .dataBit = 7, .stopBit = 2, .parity = 200}));

  // The reader accepts a command that starts with 06 as well as the 86 packet above, so it does
  // not insist on the first byte.
  const SerialBaudItem usual =
      ParseUtils::paramsSerialBaud(CmdUtils::cmdSetSerialBaud(115200, 8, 1, 0));
  EXPECT_EQ(usual, (SerialBaudItem{.baudRate = 115200, .dataBit = 8, .stopBit = 1, .parity = 0}));

  const SerialModemItem modem =
      ParseUtils::paramsSerialModem(ByteData{0x87, 0x00, 0x05, 0x00, 0x02, 0x01, 0xFE, 0x01});
  EXPECT_EQ(modem, (SerialModemItem{.flow = 2, .dtr = 1, .rts = 254}));
}

TEST(ParseUtils, RejectsWrongAndShortPacketsWithAllZeroRecords) {
  const ByteData wrongSum = {0x88, 0x00, 0x04, 0x00, 0x05, 0xF0, 0xF4};
  // Checksums that hold, but the packets end before the fields each reader needs.
  const ByteData fiveBytes = {0x88, 0x00, 0x02, 0x00, 0x00};
  const ByteData sixBytes = {0x87, 0x00, 0x03, 0x00, 0x01, 0x01};
  const ByteData tenBytes = {0x86, 0x00, 0x07, 0x00, 0x00, 0xC2, 0x01, 0x00, 0x08, 0xCB};
  for (const ByteData& packet :
       {wrongSum, fiveBytes, ByteData{0x88, 0x00, 0x00, 0x00}, ByteData{}}) {
    EXPECT_EQ(ParseUtils::paramsUptModem(packet), ModemNotifyItem{});
    EXPECT_EQ(ParseUtils::paramsSerialModem(packet), SerialModemItem{});
    EXPECT_EQ(ParseUtils::paramsSerialBaud(packet), SerialBaudItem{});
  }
  // With the sum known to hold, the zero record below must come from the length: the checksum sits
  // at offset 5, where dtr belongs.
  ASSERT_TRUE(ByteUtils::checkPacketSum(sixBytes));
  EXPECT_EQ(ParseUtils::paramsSerialModem(sixBytes), SerialModemItem{});
  // Here the rate and data bits are present, but the checksum takes offset 9, the place of the
  // stop bit.
  ASSERT_TRUE(ByteUtils::checkPacketSum(tenBytes));
  EXPECT_EQ(ParseUtils::paramsSerialBaud(tenBytes), SerialBaudItem{});
}

TEST(Records, StartAtZeroAndIgnoreTheirDictionary) {
  const ItemDictionary dict = {{"baudRate", std::int64_t{9600}}, {"flow", 1}};
  // The 9600 is not taken over: dataWithDict gives fixed defaults, whereas a plain
  // SerialBaudItem{} is all zeros.
  EXPECT_EQ(SerialBaudItem::dataWithDict(dict),
            (SerialBaudItem{.baudRate = 112500, .dataBit = 8, .stopBit = 1, .parity = 0}));
  EXPECT_EQ(SerialBaudItem{}, (SerialBaudItem{0, 0, 0, 0}));
  SerialModemItem modem{.flow = 1, .dtr = 1, .rts = 1};
  // The record starts with ones, so the zeros show that initWithDict also resets fields already
  // set.
  EXPECT_EQ(modem.initWithDict(dict), SerialModemItem{});
  EXPECT_EQ(ModemNotifyItem::dataWithDict(dict), ModemNotifyItem{});
}

}  // namespace
}  // namespace kly
