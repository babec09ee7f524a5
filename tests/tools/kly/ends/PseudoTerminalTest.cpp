/*
 * Checks the pseudo-terminal that stands in for a serial port, from both of its ends. A program on
 * the slave side, be it stty, a Python script or the test itself, changes settings or moves bytes,
 * and the test reads packets from the master to see them arrive. A packet says that settings
 * changed or brings data; the settings themselves are then asked for with settings(). Each change
 * has to be awaited before settings() is compared, because the two sides are joined only through
 * the kernel.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/foundation/FileDescriptor.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Pyserial.h"
#include "tools/kly/ends/PseudoTerminal.h"
#include "tools/kly/ends/TerminalSettings.h"

namespace kly::tool {
namespace {

using testing_support::ChildProcess;
using testing_support::runToEnd;

// Settings with the parity as its code.
TerminalSettings expected(std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                          Parity parity, bool flow) {
  return {{baud, dataBits, stopBits, static_cast<std::uint8_t>(parity)}, flow};
}

// Reads the master until a settings change comes (data read on the way is kept); false when
// none comes within two seconds.
bool awaitSettings(PseudoTerminal& pty, std::string* data = nullptr) {
  // A steady clock keeps the deadline unaffected by changes to the system time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::uint8_t buffer[512];
  while (std::chrono::steady_clock::now() < until) {
    // Waits at most 100 milliseconds at a time so that the deadline is looked at regularly. The
    // result of poll is not needed: read is called either way, and a packet of another kind simply
    // leads to the next round.
    pollfd fd{pty.masterFd(), POLLIN, 0};
    ::poll(&fd, 1, 100);
    const auto packet = pty.read(buffer);
    if (packet.kind == PseudoTerminal::Packet::Kind::settings) {
      return true;
    }
    if (packet.kind == PseudoTerminal::Packet::Kind::data && data != nullptr) {
      // Without a place to put it, data met on the way is dropped, so a caller that expects bytes
      // as well must pass a string.
      data->append(buffer, buffer + packet.size);
    }
  }
  return false;
}

// Applies settings with the real stty program on the slave's path. A failed assertion leaves just
// this helper, not the calling test, which then fails at its own wait.
void stty(const PseudoTerminal& pty, const std::vector<std::string>& settings) {
  std::vector<std::string> argv = {"stty", "-F", pty.path()};
  argv.insert(argv.end(), settings.begin(), settings.end());
  const auto result = runToEnd(argv);
  ASSERT_EQ(result.status, 0) << result.err;
}

// Translates flag words without a terminal. Parity depends on three flags: PARENB switches it on,
// PARODD selects odd, and CMSPAR turns odd into mark and even into space. Without PARENB the other
// two have no effect, as the last case shows.
TEST(TerminalSettings, ControlFlagsBecomeTheChipsSettings) {
  const struct {
    std::uint32_t cflag = 0;
    std::uint32_t speed = 0;
    TerminalSettings line;
  } cases[] = {
      {CS8 | CREAD, 115200, expected(115200, 8, 1, Parity::none, false)},
      {CS7 | PARENB | CSTOPB, 300, expected(300, 7, 2, Parity::even, false)},
      {CS6 | PARENB | PARODD | CRTSCTS, 250000, expected(250000, 6, 1, Parity::odd, true)},
      {CS5 | PARENB | PARODD | CMSPAR, 9600, expected(9600, 5, 1, Parity::mark, false)},
      {CS8 | PARENB | CMSPAR, 9600, expected(9600, 8, 1, Parity::space, false)},
      {CS8 | PARODD | CMSPAR, 9600, expected(9600, 8, 1, Parity::none, false)},  // parity off
  };
  for (const auto& c : cases) {
    // Printed in octal, the base in which the termios flags are usually written.
    EXPECT_EQ(terminalSettingsOf({c.cflag, 0, c.speed, c.speed}), c.line) << std::oct << c.cflag;
  }
}

// One terminal serves the whole list, so a case starts from the settings the one before left: the
// second must undo cstopb, and the one with -extproc expects 230400 again.
TEST(PseudoTerminal, EachSttyChangeReachesTheMaster) {
  PseudoTerminal pty;
  const struct {
    std::vector<std::string> stty;
    TerminalSettings line;
  } cases[] = {
      {{"19200", "cstopb"}, expected(19200, 8, 2, Parity::none, false)},
      {{"4800", "-cstopb", "crtscts"}, expected(4800, 8, 1, Parity::none, true)},
      {{"230400", "-crtscts"}, expected(230400, 8, 1, Parity::none, false)},
      // A program may clear EXTPROC with its own tcsetattr: its next change is heard all the same.
      {{"-extproc"}, expected(230400, 8, 1, Parity::none, false)},
      {{"9600"}, expected(9600, 8, 1, Parity::none, false)},
  };
  for (const auto& c : cases) {
    stty(pty, c.stty);
    // Asserted so that a missed change ends the test; going on could match a late packet with the
    // wrong case.
    ASSERT_TRUE(awaitSettings(pty)) << c.stty.front();
    EXPECT_EQ(pty.settings(), c.line) << c.stty.front();
  }
}

// Some kernels (this project's CI machine's among them) keep a pseudo-terminal at 8 data bits
// without parity; the probe at opening says which.
TEST(PseudoTerminal, KnowsWhetherTheKernelHoldsDataBitsAndParity) {
  PseudoTerminal pty;
  // Called directly and not through the stty helper, because here a failing exit is one of the two
  // accepted outcomes.
  const auto result = runToEnd({"stty", "-F", pty.path(), "cs7", "parenb", "parodd"});
  ASSERT_TRUE(awaitSettings(pty));
  const auto line = pty.settings();
  ASSERT_TRUE(line);
  if (pty.holdsDataBitsAndParity()) {
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(line->serial.dataBits, 7);
    EXPECT_EQ(line->serial.parity, static_cast<std::uint8_t>(Parity::odd));
  } else {
    // stty reads the settings back after applying them and fails if they differ, so a program can
    // learn that 7 data bits were not taken.
    EXPECT_NE(result.status, 0) << "stty says when the terminal did not take its settings";
    EXPECT_EQ(line->serial.dataBits, 8);
    EXPECT_EQ(line->serial.parity, static_cast<std::uint8_t>(Parity::none));
  }
}

TEST(PseudoTerminal, BytesPassBothWaysAndAFullSlaveNeverBlocks) {
  PseudoTerminal pty;
  // O_NOCTTY keeps the slave from becoming the test's controlling terminal.
  const platform::FileDescriptor program(::open(pty.path().c_str(), O_RDWR | O_NOCTTY));
  ASSERT_TRUE(program);
  // The length is given because the text begins with a zero byte, at which a plain literal would
  // end. The six bytes include 0x11 and 0x13, which software flow control would take out of the
  // stream.
  const std::string sent = std::string("\x00\xFF\x11\x13\r\n", 6) + "hello";
  ASSERT_EQ(::write(program.get(), sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  std::string got;
  std::uint8_t buffer[64];
  // The eleven bytes may come in more than one packet, so reading goes on until the count is
  // reached; a packet that is not data fails the test.
  while (got.size() < sent.size()) {
    pollfd fd{pty.masterFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 2000), 1);
    const auto packet = pty.read(buffer);
    ASSERT_EQ(packet.kind, PseudoTerminal::Packet::Kind::data);
    got.append(buffer, buffer + packet.size);
  }
  EXPECT_EQ(got, sent);  // raw: no byte changed, none taken as a control character

  // The program reads nothing: the slave's input queue fills and the master is refused, at once.
  const std::vector<std::uint8_t> block(4096, 0xA5);
  std::size_t taken = 0, put = 0;
  // write returns how much it took, which can be less than the block, and 0 once the slave's queue
  // is full. The count is added up for the reading below.
  while ((put = pty.write(block)) > 0) {
    taken += put;
    // A limit of 16 MiB: if the master were never refused, the loop would fail here and not run
    // on.
    ASSERT_LT(taken, std::size_t{16} << 20);
  }
  EXPECT_GT(taken, 0u);
  std::vector<std::uint8_t> read(taken);
  std::size_t have = 0;
  while (have < taken) {
    // This read blocks, so the loop asks for exactly the number of bytes that write reported. Had
    // write claimed too many, the test would hang here; the comparison below checks their values.
    const ssize_t n = ::read(program.get(), read.data() + have, taken - have);
    ASSERT_GT(n, 0);
    have += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(read, std::vector<std::uint8_t>(taken, 0xA5));
}

class PseudoTerminalPyserial : public testing::PyserialTest {};

// pyserial opens the port at one speed and changes it later, to one without a B constant.
TEST_F(PseudoTerminalPyserial, OpeningAndLaterChangingTheSpeedAreBothHeard) {
  PseudoTerminal pty;
  // The script stops after each step to read a line from its input. That holds the port open with
  // known settings while the test looks at them, and the printed word tells the test that the step
  // is done.
  ChildProcess program({python, "-c",
                        "import serial, sys\n"
                        "port = serial.Serial(sys.argv[1], 57600, rtscts=True)\n"
                        "print('open', flush=True); sys.stdin.readline()\n"
                        "port.baudrate = 250000\n"
                        "port.stopbits = serial.STOPBITS_TWO\n"
                        "print('changed', flush=True); sys.stdin.readline()\n",
                        pty.path()});
  ASSERT_EQ(program.readLine(10), "open") << program.error();
  ASSERT_TRUE(awaitSettings(pty));
  EXPECT_EQ(pty.settings(), (expected(57600, 8, 1, Parity::none, true)));
  program.writeInput("\n");
  ASSERT_EQ(program.readLine(10), "changed") << program.error();
  // Speed and stop bits are both assigned before "changed" is printed, so one wait is enough and
  // the settings read after it must show both.
  ASSERT_TRUE(awaitSettings(pty));
  EXPECT_EQ(pty.settings(), (expected(250000, 8, 2, Parity::none, true)));
  // Releases the script from its last wait so that it can end with status 0.
  program.writeInput("\n");
  EXPECT_EQ(program.wait(10), 0) << program.error();
}

}  // namespace
}  // namespace kly::tool
