#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "tools/kly/rfc2217/ComPortServer.h"
#include "tools/kly/rfc2217/Telnet.h"

namespace kly::tool {
namespace {

using platform::ByteData;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr std::uint8_t IAC = telnet::IAC, SB = telnet::SB, SE = telnet::SE, WILL = telnet::WILL,
                       DO = telnet::DO;

// Builds a COM-PORT-OPTION command as a client sends it: the code, then the value, framed and
// escaped as a telnet subnegotiation. Without a value the payload is the code alone, which is how
// the tests send a poll or a signature question.
ByteData command(std::uint8_t code, const ByteData& value = {}) {
  ByteData payload{code};
  payload.insert(payload.end(), value.begin(), value.end());
  ByteData out;
  telnet::appendSubnegotiation(out, telnet::comPortOption, payload);
  return out;
}
// The server's answer to `code`, as it appears on the wire.
ByteData answer(std::uint8_t code, const ByteData& value) {
  return command(code + rfc2217::serverOffset, value);
}
// Joins frames so that a test can hand several commands to one receive() call. That grouping
// matters: settings that arrive together are merged into one request to the port.
ByteData operator+(ByteData a, const ByteData& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records each call and returns at once, without calling back into the server. A request in
// `applied` thus stays open until the test reports its outcome, which lets a test look at the
// server in between.
class FakePort : public ComPortServer::Port {
 public:
  ByteData written;
  std::vector<PortControl> applied;
  // Receive side first, transmit side second, as in the arguments of purge().
  std::vector<std::pair<bool, bool>> purges;
  std::vector<bool> suspended;
  std::vector<std::string> logs;

  void write(std::span<const std::uint8_t> data) override {
    written.insert(written.end(), data.begin(), data.end());
  }
  void apply(const PortControl& wanted) override { applied.push_back(wanted); }
  void purge(bool receive, bool transmit) override { purges.emplace_back(receive, transmit); }
  void suspendOutput(bool value) override { suspended.push_back(value); }
  void log(const std::string& line) override { logs.push_back(line); }
};

// The settings the server starts from: 115200 baud, 8 data bits, 1 stop bit, no parity, flow
// control off, DTR and RTS on. Refused values are answered from these, for example 115200 as 00 01
// C2 00.
PortControl initial() {
  return {{115200, 8, 1, 0}, {false, true, true}};
}

// The server calls back into the port it is given, so `port` must be declared before `server`: it
// is then built first and destroyed last.
class ComPortServerTest : public ::testing::Test {
 protected:
  // A client that negotiates as pyserial does: WILL and DO COM-PORT-OPTION.
  void negotiate() {
    server.receive(ByteData{IAC, WILL, 44, IAC, DO, 44});
    // Taking the output also empties it, so later checks in a test see only what came after the
    // greeting.
    const ByteData greeting = server.takeOutput();
    EXPECT_EQ(greeting, (ByteData{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3,  // offers
                                  IAC, DO, 44, IAC, WILL, 44}));
  }

  FakePort port;
  ComPortServer server{port, initial(), "kly"};
};

// The client's first byte is plain data, and the IAC WILL 44 after it still reaches the port as
// data. Nothing is unescaped on the way in or doubled on the way out, and no greeting is sent.
TEST_F(ComPortServerTest, ClientThatNeverNegotiatesGetsAPlainByteStream) {
  const ByteData bytes{'a', IAC, WILL, 44, IAC, IAC, IAC, SB};
  server.receive(bytes);
  server.send(ByteData{IAC, 'b', IAC});
  EXPECT_EQ(port.written, bytes);
  EXPECT_EQ(server.takeOutput(), (ByteData{IAC, 'b', IAC}));
  EXPECT_FALSE(server.speaksTelnet());
}

// Once telnet is spoken, a 0xFF data byte travels doubled. The four IACs at the end of the input
// reach the port as two, and the three sent the other way leave as six; 0x00 passes as it is.
TEST_F(ComPortServerTest, DataPassesUnchangedBothWaysOnceTelnetIsSpoken) {
  negotiate();
  server.receive(ByteData{'x', IAC, IAC, 0x00, IAC, IAC, IAC, IAC});
  server.send(ByteData{IAC, 'y', IAC, IAC});
  EXPECT_EQ(port.written, (ByteData{'x', IAC, 0x00, IAC, IAC}));
  EXPECT_EQ(server.takeOutput(), (ByteData{IAC, IAC, 'y', IAC, IAC, IAC, IAC}));
}

TEST_F(ComPortServerTest, SettingsSentTogetherBecomeOneRequestAnsweredWithWhatThePortHolds) {
  negotiate();
  server.receive(command(1, {0x00, 0x00, 0x4B, 0x00}) + command(2, {7}) + command(3, {3}) +
                 command(4, {2}));
  ASSERT_THAT(port.applied, SizeIs(1));
  // The baud rate is four bytes, high byte first: 00 00 4B 00 is 19200. Parity is one higher on
  // the wire than in SerialParameters, so 3 becomes 2, even. The modem lines were not mentioned
  // and keep their initial state.
  EXPECT_EQ(port.applied[0], (PortControl{{19200, 7, 2, 2}, {false, true, true}}));
  EXPECT_TRUE(server.applying());
  EXPECT_THAT(server.takeOutput(), IsEmpty());  // answered only once the port has

  // The port takes all but the data size.
  PortControl now = port.applied[0];
  // The answers must come from what the port reports, not from what was asked: the client sent 7
  // data bits and is told 8.
  now.serial.dataBits = 8;
  server.settingsApplied(now);
  EXPECT_EQ(server.takeOutput(),
            answer(1, {0x00, 0x00, 0x4B, 0x00}) + answer(2, {8}) + answer(3, {3}) + answer(4, {2}));
}

TEST_F(ComPortServerTest, ControlsMapOntoFlowAndTheOutputLines) {
  negotiate();
  server.receive(command(5, {3}) + command(5, {9}) + command(5, {12}));
  ASSERT_THAT(port.applied, SizeIs(1));
  // The values 3, 9 and 12 mean hardware flow control, DTR off and RTS off. They merge into one
  // request, yet each command still gets its own answer.
  EXPECT_EQ(port.applied[0].modem, (ModemLines{true, false, false}));
  server.settingsApplied(port.applied[0]);
  EXPECT_EQ(server.takeOutput(), answer(5, {3}) + answer(5, {9}) + answer(5, {12}));

  // Questions need no request to the port.
  server.receive(command(5, {0}) + command(5, {7}) + command(5, {10}) + command(5, {13}) +
                 command(5, {4}));
  // The count is still the one from the first part. The answers are the states just set, then 16
  // for inbound hardware flow control and 6 for BREAK off.
  EXPECT_THAT(port.applied, SizeIs(1));
  EXPECT_EQ(server.takeOutput(),
            answer(5, {3}) + answer(5, {9}) + answer(5, {12}) + answer(5, {16}) + answer(5, {6}));
}

// Values the port cannot take are answered with the current setting, each with a log line.
TEST_F(ComPortServerTest, AbsurdValuesAreRefusedWithTheCurrentSetting) {
  negotiate();
  const struct {
    ByteData sent;
    ByteData answered;
  } cases[] = {
      {command(1, {0, 0, 0, 0}), answer(1, {0x00, 0x01, 0xC2, 0x00})},  // a question
      {command(1, {0x80, 0, 0, 0}), answer(1, {0x00, 0x01, 0xC2, 0x00})},
      {command(1, {0, 0, 0x01, 0x2C}), answer(1, {0x00, 0x01, 0xC2, 0x00})},  // 300: too slow
      {command(1, {0x25, 0x80}), answer(1, {0x00, 0x01, 0xC2, 0x00})},        // truncated value
      {command(2, {3}), answer(2, {8})},
      {command(3, {9}), answer(3, {1})},
      {command(4, {3}), answer(4, {1})},  // 1.5 stop bits
      {command(5, {2}), answer(5, {1})},  // XON/XOFF
      {command(5, {5}), answer(5, {6})},  // BREAK
  };
  // The cases share one server, which works because no case changes a setting: each answer still
  // shows the initial state.
  for (const auto& c : cases) {
    server.receive(c.sent);
    EXPECT_EQ(server.takeOutput(), c.answered);
  }
  EXPECT_THAT(port.applied, IsEmpty());
  // One line fewer than there are cases, because a baud rate of 0 is a question and not a refused
  // value.
  EXPECT_THAT(port.logs, SizeIs(8));
}

TEST_F(ComPortServerTest, RequestsArrivingWhileThePortAppliesWaitForTheNextRequest) {
  negotiate();
  // The request for 9600 baud is still open when the next two commands arrive, so they must wait.
  // Reporting it done releases the request for 4800.
  server.receive(command(1, {0, 0, 0x25, 0x80}));
  server.receive(command(1, {0, 0, 0x12, 0xC0}) + command(1, {0}));
  ASSERT_THAT(port.applied, SizeIs(1));
  server.settingsApplied(port.applied[0]);
  ASSERT_THAT(port.applied, SizeIs(2));
  EXPECT_EQ(port.applied[1].serial.baudRate, 4800u);
  server.settingsApplied(port.applied[1]);
  // Answers keep the order of the commands. The last command, with a one-byte value, is answered
  // with the rate held when its turn comes, 4800, not the rate held when it arrived.
  EXPECT_EQ(server.takeOutput(), answer(1, {0, 0, 0x25, 0x80}) + answer(1, {0, 0, 0x12, 0xC0}) +
                                     answer(1, {0, 0, 0x12, 0xC0}));
}

TEST_F(ComPortServerTest, ModemStateFollowsTheLinesUnderTheMask) {
  server.modemLines(0x30);  // CTS and DSR, before the client has agreed: kept for later
  server.receive(ByteData{IAC, WILL, 44});
  // The client's WILL alone is enough for the server to report the line state it kept. The state
  // carries no change bits: 0x30 is sent as it is.
  EXPECT_EQ(server.takeOutput(),
            (ByteData{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, DO, 44} +
             answer(7, {0x30})));
  server.receive(ByteData{IAC, DO, 44});  // agreeing on the other side sends no second one
  EXPECT_EQ(server.takeOutput(), (ByteData{IAC, WILL, 44}));

  server.modemLines(0x30);  // unchanged: nothing
  server.modemLines(0x60);  // CTS off, RI on
  server.modemLines(0x20);  // RI ended
  // The low four bits tell what changed. From 0x30 to 0x60 CTS drops, which adds 0x01 and gives
  // 0x61; RI coming on adds nothing. From 0x60 to 0x20 the end of RI adds 0x04 and gives 0x24.
  EXPECT_EQ(server.takeOutput(), answer(7, {0x61}) + answer(7, {0x24}));

  server.receive(command(11, {0x01}));  // only a change of CTS
  server.modemLines(0xA0);              // DCD on: masked out
  server.modemLines(0xB0);              // CTS on
  server.receive(command(7));           // a poll always answers, masked
  // The mask applies to the whole byte. CTS coming on makes 0xB1, of which 0x01 is left. The poll
  // finds 0xB0 with no fresh change, so 0x00 is left, and it is sent even so.
  EXPECT_EQ(server.takeOutput(), answer(11, {0x01}) + answer(7, {0x01}) + answer(7, {0x00}));
}

TEST_F(ComPortServerTest, PurgeSuspendSignatureAndUnknownCommands) {
  negotiate();
  server.receive(command(12, {1}) + command(12, {3}) + command(12, {7}) + command(8) + command(9) +
                 command(0) + command(0, {'p', 'y', 0x01}) + command(42, {1}) + command(6) +
                 command(10, {0xFF}));
  EXPECT_THAT(port.purges, ElementsAre(std::pair(true, false), std::pair(true, true)));
  EXPECT_THAT(port.suspended, ElementsAre(true, false));
  // A purge of no known kind is answered, purging nothing, so that a client waiting for the
  // answer goes on.
  EXPECT_EQ(server.takeOutput(), answer(12, {1}) + answer(12, {3}) + answer(12, {7}) +
                                     answer(0, {'k', 'l', 'y'}) + answer(6, {0}) +
                                     answer(10, {0xFF}));
  EXPECT_THAT(port.logs,
              ElementsAre(::testing::HasSubstr("PURGE-DATA 7"), "client signature: py\\x01",
                          ::testing::HasSubstr("unknown COM-PORT-OPTION command 42")));
  // The stream goes on unharmed.
  server.receive(ByteData{'o', 'k'});
  EXPECT_EQ(port.written, (ByteData{'o', 'k'}));
}

// What a client sends for the Telnet layer never reaches the device, however long: a 100 kB
// sub-negotiation of any option, ended or not, puts no byte on the port and one notice in the
// log.
TEST_F(ComPortServerTest, SubnegotiationBytesNeverReachThePort) {
  negotiate();
  const ByteData content(100000, 'x');
  for (const std::uint8_t option : {std::uint8_t{44}, std::uint8_t{0}, std::uint8_t{3}}) {
    port.logs.clear();
    server.receive(ByteData{IAC, SB, option} + content + ByteData{IAC, SE, 'o', 'k'});
    EXPECT_EQ(port.written, (ByteData{'o', 'k'})) << int{option};
    EXPECT_THAT(port.logs, SizeIs(1)) << int{option};
    port.written.clear();
  }
  server.receive(ByteData{IAC, SB, 44} + content);
  server.receive(content);
  EXPECT_THAT(port.written, IsEmpty()) << "a sub-negotiation that never ends";
}

// What the RFC defines no value for is refused its way, answered, never left unanswered: an
// unknown SET-CONTROL value with the current flow control, PURGE-DATA 0 and 4 with their value
// (nothing purged), a mask of the wrong length with the mask held.
TEST_F(ComPortServerTest, ValuesWithoutMeaningAreAnsweredAsRefusals) {
  negotiate();
  server.receive(command(11, {0x30}) + command(5, {20}) + command(12, {0}) + command(12, {4}) +
                 command(11, {}) + command(11, {1, 2}) + command(10, {}) + command(5, {1, 2}));
  EXPECT_THAT(port.purges, IsEmpty());
  // The controls are answered together, once the port has applied what came with them.
  EXPECT_EQ(server.takeOutput(), answer(11, {0x30}) + answer(12, {0}) + answer(12, {4}) +
                                     answer(11, {0x30}) + answer(11, {0x30}) + answer(10, {0}) +
                                     answer(5, {1}) + answer(5, {1}));
  EXPECT_THAT(port.logs, SizeIs(7));
}

TEST_F(ComPortServerTest, CommandsBeforeTheOptionIsAgreedAreIgnored) {
  // The leading IAC DO 0 makes this a telnet stream without agreeing on option 44, so the command
  // is taken out of the data and dropped with a log line. The final SE has no IAC before it and is
  // therefore an ordinary data byte.
  server.receive(ByteData{IAC, DO, 0} + command(1, {0, 0, 0x25, 0x80}) + ByteData{SE});
  EXPECT_THAT(port.applied, IsEmpty());
  EXPECT_THAT(port.logs, ElementsAre(::testing::HasSubstr("before the option was agreed")));
  EXPECT_EQ(port.written, ByteData{SE});
}

}  // namespace
}  // namespace kly::tool
