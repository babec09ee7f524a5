// kly pty and kly serve driven by real clients: pyserial (over RFC 2217 and on the
// pseudo-terminal's path), stty, plain sockets; each run on fast simulated chips that loop the
// data back, in real time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileDescriptor.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Pyserial.h"
#include "tests/tools/kly/serial/RunningKly.h"

namespace kly::tool::testing {
namespace {

using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::runToEnd;

const std::vector<std::string> kFast = {"--mtu", "517", "--latency", "1", "--drain-rate", "4000"};

// A chip's serial event with these settings.
auto serialIs(std::uint32_t baud, int dataBits, int stopBits, int parity) {
  return [=](const json& e) {
    return e.value("event", "") == "serial" && e.value("baudRate", 0u) == baud &&
           e.value("dataBits", 0) == dataBits && e.value("stopBits", 0) == stopBits &&
           e.value("parity", -1) == parity;
  };
}
auto modemIs(bool flow, bool dtr, bool rts) {
  return [=](const json& e) {
    return e.value("event", "") == "modemLines" && e.value("flow", !flow) == flow &&
           e.value("dtr", !dtr) == dtr && e.value("rts", !rts) == rts;
  };
}

// What every script starts with: echo(size) writes `size` random bytes, with runs of 0xFF,
// from a thread of its own and without pauses, reads them back on `port` at the same time, and
// prints "back <bytes read> <identical>".
constexpr const char* kPrelude = R"(import os, serial, sys, threading
def echo(size):
    data = bytearray(os.urandom(size))
    for at in range(0, size, 4096):
        data[at:at + 300] = b'\xff' * 300
    data = bytes(data)
    writer = threading.Thread(target=port.write, args=(data,), daemon=True)
    writer.start()
    got = port.read(size)
    print('back', len(got), got == data, flush=True)
)";

// The last event named `event` so far.
json last(const RunningKly& kly, const std::string& event) {
  const auto found = named(kly.events(), event);
  return found.empty() ? json() : found.back();
}

// Runs pyserial's steps: each prints a line and waits for one on its input before the next.
class Script {
 public:
  Script(const std::string& python, const std::string& program, const std::string& port)
      : child_({python, "-c", kPrelude + program, port}) {}
  // The next line the script prints.
  std::string line(double timeout = 60) {
    return child_.readLine(timeout).value_or("(nothing: " + child_.error() + ")");
  }
  void next() { child_.writeInput("\n"); }
  int end() {
    child_.closeInput();
    return child_.wait(30).value_or(-1);
  }

 private:
  ChildProcess child_;
};

class KlyServe : public PyserialTest {};

// pyserial's RFC 2217 client sets every setting, each is acknowledged (pyserial fails when an
// answer is missing or differs), the chip holds them, and 256 KiB come back unchanged.
TEST_F(KlyServe, PyserialSettingsReachTheChipAndEveryByteComesBack) {
  RunningKly kly(kFast, {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0"});
  const std::string url = kly.first().value("url", "");
  ASSERT_TRUE(url.starts_with("rfc2217://127.0.0.1:")) << kly.first().dump();
  Script client(python,
                "port = serial.serial_for_url(sys.argv[1], 57600, bytesize=7, "
                "parity=serial.PARITY_EVEN, stopbits=serial.STOPBITS_TWO, rtscts=True, "
                "timeout=60)\n"
                "print('opened', flush=True); sys.stdin.readline()\n"
                "port.baudrate = 3000000\n"
                "port.bytesize = 8\n"
                "port.parity = serial.PARITY_NONE\n"
                "port.stopbits = serial.STOPBITS_ONE\n"
                "port.dtr = False\n"
                "port.rts = False\n"
                "echo(256 * 1024)\n"
                "port.close()\n",
                url);
  ASSERT_EQ(client.line(), "opened");
  EXPECT_TRUE(kly.await(serialIs(57600, 7, 2, 2)));
  EXPECT_TRUE(modemIs(true, true, true)(last(kly, "modemLines")));  // as the manager set them
  client.next();
  EXPECT_EQ(client.line(), "back 262144 True");
  EXPECT_EQ(client.end(), 0);
  EXPECT_TRUE(kly.await("clientLeft"));
  EXPECT_EQ(kly.end(SIGINT), 130) << kly.error();

  EXPECT_TRUE(serialIs(3000000, 8, 1, 0)(last(kly, "serial"))) << last(kly, "serial");
  EXPECT_TRUE(modemIs(true, false, false)(last(kly, "modemLines"))) << last(kly, "modemLines");
}

// The chip's modem inputs take three steps, one per 1024 bytes it takes; pyserial's cts, dsr, ri
// and cd follow each. Together the steps tell every line from every other, on and off.
TEST_F(KlyServe, PyserialSeesTheChipsModemLinesChange) {
  std::vector<std::string> options = kFast;
  options.insert(options.end(), {"--modem-inputs", "cts,ri", "--modem-inputs", "dsr,dcd",
                                 "--modem-inputs", "cts,dsr", "--modem-inputs-every", "1024"});
  RunningKly kly(options, {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0"});
  Script client(python,
                "import time\n"
                "def follow(expected):\n"
                "    until = time.monotonic() + 10\n"
                "    while True:\n"
                "        try:\n"
                "            now = tuple(int(line) for line in (port.cts, port.dsr, port.ri, "
                "port.cd))\n"
                "        except serial.SerialException:\n"
                "            now = ()  # no NOTIFY-MODEMSTATE yet\n"
                "        if now == expected or time.monotonic() > until:\n"
                "            print('cts dsr ri cd', *now, flush=True)\n"
                "            return\n"
                "        time.sleep(0.01)\n"
                "port = serial.serial_for_url(sys.argv[1], 3000000, timeout=10)\n"
                "for expected in (1, 0, 1, 0), (0, 1, 0, 1), (1, 1, 0, 0):\n"
                "    echo(1024)\n"
                "    follow(expected)\n",
                kly.first().value("url", ""));
  for (const char* lines : {"1 0 1 0", "0 1 0 1", "1 1 0 0"}) {
    EXPECT_EQ(client.line(), "back 1024 True");
    EXPECT_EQ(client.line(), std::string("cts dsr ri cd ") + lines);
  }
  EXPECT_EQ(client.end(), 0);
  EXPECT_EQ(kly.end(SIGINT), 130) << kly.error();
}

// Before the chip has sent any 0x88 status, a client that agrees to the COM-PORT-OPTION is told
// the lines kly knows (none on), and a client that polls for them is answered; so is the next
// client.
TEST_F(KlyServe, PyserialReadsTheModemLinesBeforeTheChipReportsAny) {
  RunningKly kly(kFast, {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0"});
  const std::string url = kly.first().value("url", "");
  const std::string program =
      "import time\n"
      "port = serial.serial_for_url(sys.argv[1], 115200, timeout=10)\n"
      "until = time.monotonic() + 3\n"
      "while True:\n"
      "    try:\n"
      "        print('cts dsr ri cd', int(port.cts), int(port.dsr), int(port.ri), int(port.cd),\n"
      "              flush=True)\n"
      "        break\n"
      "    except serial.SerialException as error:\n"
      "        if time.monotonic() > until:\n"
      "            print(error, flush=True)\n"
      "            break\n"
      "        time.sleep(0.01)\n";
  for (const std::string& client : {url, url + "?poll_modem", url}) {
    Script script(python, program, client);
    EXPECT_EQ(script.line(), "cts dsr ri cd 0 0 0 0") << client;
    EXPECT_EQ(script.end(), 0);
    EXPECT_TRUE(kly.await("clientLeft"));
  }
  EXPECT_TRUE(named(kly.events(), "modemStatus").empty());
  EXPECT_EQ(kly.end(SIGINT), 130) << kly.error();
}

// reset_input_buffer() and reset_output_buffer() each wait for the server's PURGE-DATA answer;
// given while a burst is on its way, they drop part of it, and what follows comes back whole.
TEST_F(KlyServe, PyserialPurgesAreAnsweredAndTheStreamGoesOn) {
  RunningKly kly(kFast, {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0"});
  Script client(python,
                "port = serial.serial_for_url(sys.argv[1], 3000000, timeout=10)\n"
                "echo(4096)\n"
                "port.write(b'\\x55' * 65536)\n"
                "port.reset_input_buffer()\n"
                "port.reset_output_buffer()\n"
                "print('purged', flush=True)\n"
                // What is left of the burst comes first; the data after it starts with 0xFF.
                "data = bytes(os.urandom(8192)).replace(b'\\x55', b'\\xff')\n"
                "data = b'\\xff' * 300 + data\n"
                "port.write(data)\n"
                "got = b''\n"
                "while len(got.lstrip(b'\\x55')) < len(data):\n"
                "    more = port.read(len(data) - len(got.lstrip(b'\\x55')))\n"
                "    if not more: break\n"
                "    got += more\n"
                "rest = got.lstrip(b'\\x55')\n"
                "print('back', len(rest), rest == data, flush=True)\n"
                "echo(4096)\n",
                kly.first().value("url", ""));
  EXPECT_EQ(client.line(), "back 4096 True");
  EXPECT_EQ(client.line(), "purged");
  EXPECT_EQ(client.line(), "back 8492 True");
  EXPECT_EQ(client.line(), "back 4096 True");
  EXPECT_EQ(client.end(), 0);
  EXPECT_EQ(kly.end(SIGINT), 130) << kly.error();
}

TEST_F(KlyServe, OneClientAtATimeAndTheLinkStaysForTheNext) {
  RunningKly kly(kFast, {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0"});
  const std::string url = kly.first().value("url", "");
  const std::string address = url.substr(std::string("rfc2217://").size());
  Script first(python,
               "port = serial.serial_for_url(sys.argv[1], 3000000, timeout=10)\n"
               "print('opened', flush=True); sys.stdin.readline()\n"
               "echo(4096)\n",
               url);
  ASSERT_EQ(first.line(), "opened");
  // A second client gets one line and the end of the connection.
  Script second(python,
                "import socket\n"
                "host, port = sys.argv[1].rsplit(':', 1)\n"
                "s = socket.create_connection((host, int(port)), timeout=10)\n"
                "text = b''\n"
                "while True:\n"
                "  more = s.recv(1000)\n"
                "  if not more: break\n"
                "  text += more\n"
                "print(text.decode().strip(), flush=True)\n",
                address);
  EXPECT_EQ(second.line(), "kly serve: another client is connected; try again later");
  EXPECT_EQ(second.end(), 0);
  EXPECT_TRUE(kly.await("clientRefused"));
  first.next();
  EXPECT_EQ(first.line(), "back 4096 True");
  EXPECT_EQ(first.end(), 0);

  Script third(python,
               "port = serial.serial_for_url(sys.argv[1], 3000000, timeout=10)\necho(4096)\n", url);
  EXPECT_EQ(third.line(), "back 4096 True");
  EXPECT_EQ(third.end(), 0);
  EXPECT_EQ(kly.end(SIGTERM), 143);
  EXPECT_EQ(named(kly.events(), "client").size(), 2u);
  // The failure that ended kly closes the stream, once.
  EXPECT_EQ(named(kly.events(), "error").size(), 1u);
  EXPECT_EQ(kly.events().back().value("event", ""), "error");
  EXPECT_TRUE(named(kly.events(), "end").empty());
}

TEST_F(KlyServe, LostLinkEndsTheServerOrIsMadeAgainWithReconnect) {
  std::vector<std::string> faulty = kFast;
  faulty.insert(faulty.end(), {"--fault", "link-loss", "--fault-after", "20000"});
  const std::string program =
      "port = serial.serial_for_url(sys.argv[1], 3000000, timeout=3)\n"
      "echo(64 * 1024)\n"
      "sys.stdin.readline()\n"
      "echo(8192)\n";
  {
    RunningKly kly(faulty, {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0"});
    Script client(python, program, kly.first().value("url", ""));
    EXPECT_EQ(kly.end(std::nullopt), 7);
    EXPECT_THAT(client.line(),
                ::testing::AllOf(::testing::StartsWith("back "), ::testing::EndsWith(" False")))
        << "the client's connection ends with the link";
    EXPECT_EQ(named(kly.events(), "linkLost").size(), 1u);
  }
  RunningKly kly(faulty, {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0", "--reconnect"});
  Script client(python, program, kly.first().value("url", ""));
  EXPECT_TRUE(kly.await("reconnected"));
  // Bytes on the air when the link went are gone; the client then carries on.
  EXPECT_THAT(client.line(), ::testing::StartsWith("back "));
  client.next();
  EXPECT_EQ(client.line(), "back 8192 True");
  EXPECT_EQ(client.end(), 0);
  EXPECT_EQ(kly.end(SIGINT), 130);
}

// A client on 127.0.0.1:`port`, whose sends and receives wait at most `seconds`.
platform::FileDescriptor connectLoopback(int port, double seconds) {
  platform::FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval timeout{static_cast<time_t>(seconds), 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return platform::FileDescriptor();
  }
  return fd;
}

// Reads until `wanted` has come, or nothing more does; what came.
std::string readUntil(int fd, const std::string& wanted) {
  std::string got;
  char buffer[4096];
  while (got.find(wanted) == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      break;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

ChildProcess::Options heldFullError() {
  ChildProcess::Options options;
  options.errorHeldFull = true;
  return options;
}

// A client that sends nothing but malformed Telnet, to a kly whose standard error is a pipe
// nobody reads (a slow service manager, a full log): kly neither floods nor waits for it. The
// client's data still comes back, a second client is still told it must wait, and SIGTERM ends
// kly at once.
TEST(KlyServeOutput, AFullStandardErrorAndAFloodOfBadTelnetFreezeNothing) {
  ChildProcess kly({KLY_BINARY, "--mtu", "517", "--latency", "1", "--drain-rate", "4000", "serve",
                    "--to", "BX726-A", "--listen", "127.0.0.1:0"},
                   heldFullError());
  const std::string first = kly.readLine(10).value_or("");
  ASSERT_TRUE(first.starts_with("serve: rfc2217://127.0.0.1:")) << first;
  const int port = std::stoi(first.substr(first.rfind(':') + 1));
  const auto client = connectLoopback(port, 20);
  ASSERT_TRUE(client);
  std::string flood = "\xff\xfb\x2c";  // IAC WILL COM-PORT-OPTION: it speaks Telnet
  for (int i = 0; i < 500'000; ++i) {
    flood += "\xff\xfa\xff\xf0";  // an empty sub-negotiation, dropped with a notice
  }
  flood += "hello after the flood";
  std::thread sender([&] { ::send(client.get(), flood.data(), flood.size(), MSG_NOSIGNAL); });
  EXPECT_THAT(readUntil(client.get(), "hello after the flood"),
              ::testing::HasSubstr("hello after the flood"));
  sender.join();
  const auto second = connectLoopback(port, 10);
  EXPECT_THAT(readUntil(second.get(), "\n"), ::testing::HasSubstr("another client is connected"));
  const auto signalled = std::chrono::steady_clock::now();
  kly.signal(SIGTERM);
  EXPECT_EQ(kly.wait(2), 143);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
}

// A client that holds the only port and sends nothing is closed after --client-idle, and the
// next client is served.
TEST(KlyServeIdle, AClientThatSendsNothingIsClosedForTheNext) {
  RunningKly kly(kFast,
                 {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0", "--client-idle", "1"});
  ASSERT_TRUE(kly.await("connected"));
  const std::string url = kly.first().value("url", "");
  const int port = std::stoi(url.substr(url.rfind(':') + 1));
  const auto silent = connectLoopback(port, 10);
  EXPECT_THAT(readUntil(silent.get(), "\n"),
              ::testing::HasSubstr("nothing received for 1 s; closing"));
  char byte = 0;
  EXPECT_EQ(::recv(silent.get(), &byte, 1, 0), 0) << "closed";
  EXPECT_TRUE(kly.await("clientLeft"));
  const auto next = connectLoopback(port, 10);
  ASSERT_EQ(::send(next.get(), "ping", 4, MSG_NOSIGNAL), 4);
  EXPECT_EQ(readUntil(next.get(), "ping"), "ping");
  EXPECT_EQ(kly.end(SIGTERM), 143);
}

class KlyPty : public PyserialTest {};

// pyserial opens the pseudo-terminal at one speed and changes it later: the chip follows both
// times; then a writer faster than the link gets every byte back.
TEST_F(KlyPty, TheChipFollowsPyserialAndEveryByteComesBack) {
  RunningKly kly(kFast, {"pty", "--to", "BX726-A"});
  const std::string path = kly.first().value("path", "");
  ASSERT_TRUE(path.starts_with("/dev/pts/")) << kly.first().dump();
  ASSERT_TRUE(kly.await("connected"));
  Script program(python,
                 "port = serial.Serial(sys.argv[1], 57600, timeout=60)\n"
                 "print('opened', flush=True); sys.stdin.readline()\n"
                 "port.baudrate = 3000000\n"
                 "echo(256 * 1024)\n",
                 path);
  ASSERT_EQ(program.line(), "opened");
  EXPECT_TRUE(kly.await(serialIs(57600, 8, 1, 0)));
  program.next();
  EXPECT_EQ(program.line(), "back 262144 True");
  EXPECT_EQ(program.end(), 0);
  EXPECT_EQ(kly.end(SIGINT), 130);
  EXPECT_TRUE(serialIs(3000000, 8, 1, 0)(last(kly, "serial"))) << last(kly, "serial");
}

// stty makes one change, and the chip gets one frame for it. Data bits and parity follow where
// the kernel lets a pseudo-terminal hold them; where it does not, kly says so once.
TEST(KlyPtyStty, OneChangeGivesOneFrameAndAKernelLimitIsToldOnce) {
  RunningKly kly(kFast, {"pty", "--to", "BX726-A"});
  const std::string path = kly.first().value("path", "");
  ASSERT_TRUE(kly.await("connected"));  // with the starting settings sent

  ASSERT_EQ(runToEnd({"stty", "-F", path, "19200", "cstopb"}).status, 0);
  ASSERT_TRUE(kly.await(serialIs(19200, 8, 2, 0)));
  const bool held = runToEnd({"stty", "-F", path, "cs7", "parenb"}).status == 0;
  ASSERT_EQ(runToEnd({"stty", "-F", path, "38400", "-cstopb"}).status, 0);
  ASSERT_TRUE(kly.await(serialIs(38400, held ? 7 : 8, 1, held ? 2 : 0)));
  EXPECT_EQ(kly.end(SIGINT), 130);

  std::vector<json> frames;
  for (const auto& e : named(kly.events(), "serial")) {
    if (e.value("baudRate", 0u) == 19200) {
      frames.push_back(e);
    }
  }
  EXPECT_EQ(frames.size(), 1u);
  const auto notices = named(kly.events(), "notice");
  const auto kernel = std::count_if(notices.begin(), notices.end(), [](const json& e) {
    return e.value("message", "").find("8 data bits without parity") != std::string::npos;
  });
  EXPECT_EQ(kernel, held ? 0 : 1);
}

// What stty reads as the pseudo-terminal's speed.
std::string sttySpeed(const std::string& path) {
  ChildProcess stty({"stty", "-F", path, "speed"});
  return stty.readLine(10).value_or("");
}

bool noticeSays(const json& e, const std::string& text) {
  return e.value("event", "") == "notice" && e.value("message", "").find(text) != std::string::npos;
}

// The pseudo-terminal starts at what the chip was set to (kly's default rate, or --baud), and a
// rate the chip refuses, from stty or from pyserial, or one it confirms differently, is set back:
// the program reads the rate the chip runs at.
TEST_F(KlyPty, ThePortReadsTheRateTheChipRunsAt) {
  struct Case {
    std::vector<std::string> options, start;
    std::uint32_t rate;
  };
  std::vector<std::string> keepsBaud = kFast;
  keepsBaud.insert(keepsBaud.end(), {"--fault", "keep-baud"});
  for (const Case& c : {Case{kFast, {}, 115200}, Case{kFast, {"--baud", "9600"}, 9600},
                        Case{keepsBaud, {}, 115200}}) {
    std::vector<std::string> command = {"pty", "--to", "BX726-A"};
    command.insert(command.end(), c.start.begin(), c.start.end());
    RunningKly kly(c.options, command);
    const std::string path = kly.first().value("path", "");
    ASSERT_TRUE(kly.await("connected"));  // the chip set, and the port showing it
    EXPECT_TRUE(serialIs(c.rate, 8, 1, 0)(last(kly, "serial"))) << last(kly, "serial");
    EXPECT_EQ(sttySpeed(path), std::to_string(c.rate));

    // stty reads the rate back after setting it: when kly has set it back by then, stty says it
    // could not do all it was asked, as it does on a serial adapter that takes no such rate.
    const int status = runToEnd({"stty", "-F", path, "300"}).status;
    EXPECT_TRUE(status == 0 || status == 1) << status;
    EXPECT_TRUE(kly.await([](const json& e) { return noticeSays(e, "300 baud set on"); }));
    EXPECT_EQ(sttySpeed(path), std::to_string(c.rate));

    Script program(python,
                   "import termios\n"
                   "port = serial.Serial(sys.argv[1], 57600, timeout=10)\n"
                   "print('opened', flush=True); sys.stdin.readline()\n"
                   "print(termios.tcgetattr(port.fd)[5] == termios.B57600, flush=True)\n",
                   path);
    ASSERT_EQ(program.line(), "opened");
    if (c.options == keepsBaud) {
      // The chip confirms its own rate; the program's is set back to it.
      EXPECT_TRUE(kly.await([](const json& e) { return noticeSays(e, "the chip holds 115200"); }));
    } else {
      EXPECT_TRUE(kly.await(serialIs(57600, 8, 1, 0)));
    }
    program.next();
    EXPECT_EQ(program.line(), c.options == keepsBaud ? "False" : "True");
    EXPECT_EQ(program.end(), 0);
    EXPECT_EQ(kly.end(SIGINT), 130);
  }
}

// B0, as minicom and tio set it when they leave, drops DTR and keeps the rate; a rate again
// raises DTR.
TEST(KlyPtyStty, ZeroBaudDropsDtrAndARateRaisesIt) {
  RunningKly kly(kFast, {"pty", "--to", "BX726-A"});
  const std::string path = kly.first().value("path", "");
  ASSERT_TRUE(kly.await("connected"));
  EXPECT_TRUE(modemIs(true, true, true)(last(kly, "modemLines")));
  runToEnd({"stty", "-F", path, "0"});  // stty says a pseudo-terminal keeps its input speed
  EXPECT_TRUE(kly.await(modemIs(true, false, true)));
  ASSERT_EQ(runToEnd({"stty", "-F", path, "19200"}).status, 0);
  EXPECT_TRUE(kly.await(serialIs(19200, 8, 1, 0)));
  EXPECT_TRUE(kly.await(modemIs(true, true, true)));
  EXPECT_EQ(kly.end(SIGINT), 130);
  for (const auto& e : named(kly.events(), "serial")) {
    EXPECT_NE(e.value("baudRate", 0u), 0u) << "B0 is no rate for the chip";
  }
  // No byte went, so no write asked the chip for an acknowledgement.
  EXPECT_THAT(kly.error(), ::testing::HasSubstr("0 bytes handed to the link, none asked to be "
                                                "acknowledged yet"));
}

// A program in canonical mode with ICRNL reads whole lines, CR turned into NL, edited by ERASE
// and KILL, as on a serial port; the bytes it writes come back from the chip.
TEST_F(KlyPty, ACanonicalReaderGetsWholeEditedLines) {
  RunningKly kly(kFast, {"pty", "--to", "BX726-A"});
  const std::string path = kly.first().value("path", "");
  ASSERT_TRUE(kly.await("connected"));
  Script program(python,
                 "import termios, tty\n"
                 "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
                 "tty.setraw(fd)\n"
                 "mode = termios.tcgetattr(fd)\n"
                 "mode[0] |= termios.ICRNL\n"
                 "mode[3] |= termios.ICANON\n"
                 "mode[6][termios.VERASE] = 0x7f\n"
                 "mode[6][termios.VKILL] = 0x15\n"
                 "termios.tcsetattr(fd, termios.TCSANOW, mode)\n"
                 "for pieces in ([b'abc', b'de\\r'], [b'xy\\x7fz\\n'], [b'junk\\x15ok\\n']):\n"
                 "    for piece in pieces:\n"
                 "        os.write(fd, piece)\n"
                 "    print(os.read(fd, 100), flush=True)\n",
                 path);
  EXPECT_EQ(program.line(), "b'abcde\\n'");
  EXPECT_EQ(program.line(), "b'xz\\n'");
  EXPECT_EQ(program.line(), "b'ok\\n'");
  EXPECT_EQ(program.end(), 0);
  EXPECT_EQ(kly.end(SIGINT), 130);
}

// A chip not in range yet (here one that never answers) is tried again and again under
// --reconnect, by pty and serve alike, until a signal ends kly.
TEST(KlyReconnect, TheFirstConnectionIsTriedAgainToo) {
  std::vector<std::string> absent = kFast;
  absent.insert(absent.end(), {"--fault", "never-connect"});
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"pty", "--to", "BX726-A", "--reconnect"},
           {"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0", "--reconnect"}}) {
    SCOPED_TRACE(command[0]);
    RunningKly kly(absent, command);
    const auto isRetry = [](const json& e) {
      return e.value("event", "") == "notice" &&
             e.value("message", "").find("failed (connection timed out") != std::string::npos &&
             e.value("message", "").ends_with("trying again");
    };
    EXPECT_TRUE(kly.await(isRetry));
    EXPECT_TRUE(kly.await(isRetry)) << "a second time";
    EXPECT_EQ(kly.end(SIGTERM), 143) << kly.error();
  }
}

// kill -9 leaves the --link behind; the next kly replaces it, whether it is given the same
// terminal back or another program has it now. A run whose stale terminal another kly serving
// a link took meanwhile (tests run side by side) is refused by rule, and not counted.
TEST(KlyPtyLink, ALinkLeftByAKilledKlyIsReplaced) {
  const auto folder =
      std::filesystem::path(::testing::TempDir()) / ("klykill-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string link = (folder / "ttyBLE").string();
  int replaced = 0;
  std::string stale;
  for (int run = 0; run < 20; ++run) {
    bool takenMeanwhile = false;
    if (!stale.empty()) {
      const platform::FileDescriptor terminal(
          ::open(stale.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
      takenMeanwhile = terminal && ::flock(terminal.get(), LOCK_EX | LOCK_NB) != 0;
    }  // closed again, and with it the lock this check may have taken
    RunningKly kly(kFast, {"pty", "--to", "BX726-A", "--link", link});
    // Another kly may also take the stale terminal between that check and this kly's own.
    takenMeanwhile =
        takenMeanwhile ||
        kly.first().value("message", "").find("the pseudo-terminal of a running kly") !=
            std::string::npos;
    if (takenMeanwhile) {
      std::filesystem::remove(link);  // refused by rule: the next run starts afresh
      stale.clear();
      continue;
    }
    ASSERT_EQ(kly.first().value("link", ""), link) << "run " << run << ": " << kly.first().dump();
    ASSERT_EQ(std::filesystem::read_symlink(link).string(), kly.first().value("path", ""));
    stale = kly.first().value("path", "");
    ++replaced;
  }  // each ends with SIGKILL
  EXPECT_GE(replaced, 18);
  std::filesystem::remove_all(folder);
}

TEST_F(KlyPty, LostLinkHangsUpThePtyOrIsMadeAgainWithReconnect) {
  std::vector<std::string> faulty = kFast;
  faulty.insert(faulty.end(), {"--fault", "link-loss", "--fault-after", "20000"});
  const auto folder =
      std::filesystem::path(::testing::TempDir()) / ("klypty-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string link = (folder / "ttyBLE").string();
  const std::string program =
      "port = serial.Serial(sys.argv[1], 3000000, timeout=3)\n"
      "try:\n"
      "    echo(64 * 1024)\n"
      "except serial.SerialException:\n"
      "    print('hang-up', flush=True)\n"
      "sys.stdin.readline()\n"
      "echo(8192)\n";
  {
    RunningKly kly(faulty, {"pty", "--to", "BX726-A", "--link", link});
    ASSERT_TRUE(kly.await("connected"));
    Script client(python, program, link);
    EXPECT_EQ(kly.end(std::nullopt), 7);
    EXPECT_EQ(client.line(), "hang-up");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  }
  RunningKly kly(faulty, {"pty", "--to", "BX726-A", "--link", link, "--reconnect"});
  ASSERT_TRUE(kly.await("connected"));
  Script client(python, program, link);
  EXPECT_TRUE(kly.await("reconnected"));
  // The program's settings are made again on the chip met again.
  EXPECT_TRUE(kly.await(serialIs(3000000, 8, 1, 0)));
  EXPECT_THAT(client.line(), ::testing::StartsWith("back "));
  client.next();
  EXPECT_EQ(client.line(), "back 8192 True");
  EXPECT_EQ(client.end(), 0);
  EXPECT_EQ(kly.end(SIGTERM), 143);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kly::tool::testing
