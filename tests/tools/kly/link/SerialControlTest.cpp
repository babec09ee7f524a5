// SerialControl on virtual time, through the tool's own session to a bridge chip on the simulated
// radio.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "tests/tools/kly/ChipSessionTest.h"
#include "tools/kly/link/BridgeSession.h"
#include "tools/kly/link/StreamEvents.h"

namespace kly::tool {
namespace {

using platform::ByteData;
using platform::SimBridgeChip;

// 9600 baud, 7 data bits, 2 stop bits, even parity; and flow control off, DTR on, RTS off.
const SerialParameters k9600{9600, 7, 2, 2};
const ByteData k9600Frame{0x06, 0x00, 0x09, 0x00, 0x80, 0x25, 0x00, 0x00, 0x07, 0x02, 0x02, 0xB0};
const ModemLines kDtrOnly{false, true, false};
const ByteData kDtrOnlyFrame{0x07, 0x00, 0x05, 0x00, 0x00, 0x01, 0x00, 0x01};
const SerialParameters k19200{19200, 8, 1, 0};
const ByteData k19200Reply{0x86, 0x00, 0x09, 0x00, 0x00, 0x4B, 0x00, 0x00, 0x08, 0x01, 0x00, 0x54};
const ByteData kAllLinesReply{0x87, 0x00, 0x05, 0x00, 0x01, 0x01, 0x01, 0x03};

struct Confirmations final : StreamEvents {
  std::vector<SerialParameters> serial;
  std::vector<ModemLines> modem;
  void serialConfirmed(const SerialParameters& parameters) override {
    serial.push_back(parameters);
  }
  void modemLinesConfirmed(const ModemLines& lines) override { modem.push_back(lines); }
};

class SerialControlTest : public ChipSessionTest {
 public:
  void SetUp() override {
    ChipSessionTest::SetUp();
    session->setEvents(&events);
    chip->clearReceivedWrites();
  }
  void TearDown() override { session->setEvents(nullptr); }

  SerialControl& control() { return session->serial(); }
  // The frames the chip has taken on FFF3 since the link was set up, each a write with response.
  std::vector<ByteData> frames() const {
    std::vector<ByteData> found;
    for (const auto& write : chip->receivedWrites()) {
      if (write.characteristic == SimBridgeChip::controlUUID()) {
        EXPECT_EQ(write.type, platform::CBCharacteristicWriteType::withResponse);
        found.push_back(write.data);
      }
    }
    return found;
  }
  // Sends `reply` on FFF3 a little later, as the chip would.
  void replyLater(const ByteData& reply) {
    loop().schedule(platform::seconds(0.1),
                    [this, reply] { chip->notify(SimBridgeChip::controlUUID(), reply); });
  }

  Confirmations events;
};

// Each request is one frame; a second request of a type waits for the first one's reply. The
// chip ends up holding what was asked, and what it confirmed is handed over and told.
TEST_F(SerialControlTest, EachSettingIsOneFrameAnsweredWithWhatTheChipConfirmed) {
  std::vector<std::string> answered;
  std::vector<ByteData> sentBeforeFirstAnswer;
  const auto serialDone = [&](const std::optional<SerialParameters>& confirmed,
                              const std::optional<ToolFailure>& failure) {
    EXPECT_FALSE(failure) << failure->message();
    answered.push_back(confirmed ? describe(*confirmed) : "nothing");
  };
  control().apply(k9600, [&](const auto& confirmed, const auto& failure) {
    sentBeforeFirstAnswer = frames();
    serialDone(confirmed, failure);
  });
  control().apply(kDtrOnly, [&](const auto& confirmed, const auto& failure) {
    EXPECT_FALSE(failure) << failure->message();
    answered.push_back(confirmed ? describe(*confirmed) : "nothing");
  });
  control().apply(k19200, serialDone);
  ASSERT_TRUE(runUntil([&] { return answered.size() == 3; }));

  EXPECT_THAT(answered,
              ::testing::ElementsAre(describe(k9600), describe(kDtrOnly), describe(k19200)));
  EXPECT_THAT(sentBeforeFirstAnswer, ::testing::ElementsAre(k9600Frame, kDtrOnlyFrame));
  EXPECT_EQ(frames().size(), 3u);
  EXPECT_EQ(chip->serialParameters().baudRate, 19200u);
  const auto lines = chip->modemControl();
  EXPECT_EQ((std::vector<int>{lines.flow, lines.dtr, lines.rts}), (std::vector<int>{0, 1, 0}));
  EXPECT_THAT(events.serial, ::testing::ElementsAre(k9600, k19200));
  EXPECT_THAT(events.modem, ::testing::ElementsAre(kDtrOnly));
  EXPECT_EQ(session->timing().serial(), k19200);  // the link's waits follow the UART's speed
  EXPECT_EQ(control().lastReply(0x86), k19200Reply);

  // The waiting form gives the same.
  EXPECT_EQ(control().applyNow(k9600), k9600);
  EXPECT_EQ(frames().back(), k9600Frame);
}

// A request that goes wrong, and the failure it ends with.
struct Failing {
  std::string name;
  void (*fault)(SerialControlTest&);
  bool serial;  // the 0x06 frame, or the 0x07
  ExitStatus status;
  std::string message;
};

void PrintTo(const Failing& failing, std::ostream* os) {
  *os << failing.name;
}

class SerialControlFailure : public SerialControlTest,
                             public ::testing::WithParamInterface<Failing> {};

TEST_P(SerialControlFailure, IsClearAndComesByTheDeadline) {
  const Failing& c = GetParam();
  c.fault(*this);
  const auto start = now();
  try {
    if (c.serial) {
      control().applyNow(k9600);
    } else {
      control().applyNow(kDtrOnly);
    }
    ADD_FAILURE() << "no failure";
  } catch (const ToolFailure& failure) {
    EXPECT_EQ(failure.status(), c.status);
    EXPECT_THAT(failure.message(), ::testing::HasSubstr(c.message));
  }
  EXPECT_LE(now() - start, session->timing().reply());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialControlFailure,
    ::testing::Values(
        Failing{"NoReply", [](SerialControlTest& t) { t.chip->setTransmitStalled(true); }, true,
                ExitStatus::noReply, "reply 0x86 not received within 2.1 s"},
        Failing{"NoModemReply", [](SerialControlTest& t) { t.chip->setTransmitStalled(true); },
                false, ExitStatus::noReply, "reply 0x87 not received within 2.1 s"},
        Failing{"DamagedReply", [](SerialControlTest& t) { t.chip->setCorruptsFrames(true); }, true,
                ExitStatus::noReply, "has a wrong checksum"},
        Failing{"OtherParameters",
                [](SerialControlTest& t) {
                  t.chip->setTransmitStalled(true);
                  t.replyLater(k19200Reply);
                },
                true, ExitStatus::noReply,
                "the chip confirmed 19200 baud, 8 data bits, 1 stop bit, no parity instead of "
                "9600 baud, 7 data bits, 2 stop bits, even parity"},
        Failing{"OtherLines",
                [](SerialControlTest& t) {
                  t.chip->setTransmitStalled(true);
                  t.replyLater(kAllLinesReply);
                },
                false, ExitStatus::noReply,
                "the chip confirmed flow control on, DTR on, RTS on instead of flow control off, "
                "DTR on, RTS off"},
        Failing{"LinkLost",
                [](SerialControlTest& t) {
                  t.chip->setTransmitStalled(true);
                  platform::RunLoop::main().schedule(platform::seconds(0.1),
                                                     [&t] { t.chip->loseLink(); });
                },
                true, ExitStatus::linkLost, "link lost"}),
    [](const ::testing::TestParamInfo<Failing>& info) { return info.param.name; });

// A reply that comes after its deadline is not taken for the answer to the next request.
TEST_F(SerialControlTest, ALateReplyDoesNotAnswerTheNextRequest) {
  chip->setTransmitStalled(true);
  EXPECT_THROW(control().applyNow(k9600), ToolFailure);
  std::optional<SerialParameters> confirmed;
  std::optional<ToolFailure> failure;
  control().apply(k19200, [&](const auto& c, const auto& f) {
    confirmed = c;
    failure = f;
  });
  chip->setTransmitStalled(false);
  ASSERT_TRUE(runUntil([&] { return confirmed || failure; }));
  EXPECT_FALSE(failure) << failure->message();
  EXPECT_EQ(confirmed, k19200);
  EXPECT_EQ(chip->serialParameters().baudRate, 19200u);
}

}  // namespace
}  // namespace kly::tool
