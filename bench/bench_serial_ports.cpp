// The same 256 KiB through `kly send`, `kly pty` and `kly serve` on the simulated chip, at the
// same link settings, in real time: each from its first byte until the last one has come back
// from the chip's looping UART. Each transfer runs a kly process of its own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileDescriptor.h"
#include "tests/support/ChildProcess.h"
#include "tools/kly/rfc2217/Telnet.h"
#include "tools/kly/rfc2217/TelnetParser.h"

namespace {

using testing_support::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBytes = std::size_t{256} * 1024;
const std::vector<std::string> kLink = {"--mtu", "517", "--latency", "1", "--drain-rate", "4000"};
constexpr const char* kBaud = "3000000";

const std::vector<std::uint8_t>& payload() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kBytes);
    std::mt19937 random(2217);
    for (auto& byte : b) {
      byte = static_cast<std::uint8_t>(random());
    }
    return b;
  }();
  return bytes;
}

std::vector<std::string> kly(const std::vector<std::string>& command) {
  std::vector<std::string> argv = {KLY_BINARY, "--json"};
  argv.insert(argv.end(), kLink.begin(), kLink.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// The data of a Telnet stream; negotiations and sub-negotiations are passed over.
class TelnetData final : public kly::tool::TelnetParser::Handler {
 public:
  std::vector<std::uint8_t>& data;
  explicit TelnetData(std::vector<std::uint8_t>& into) : data(into) {}
  void onData(std::span<const std::uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  void onNegotiation(kly::tool::telnet::Verb, std::uint8_t) override {}
  void onSubnegotiation(std::uint8_t, std::span<const std::uint8_t>) override {}
  void onCommand(std::uint8_t) override {}
  void onMalformed(const std::string& what) override { throw std::runtime_error(what); }
};

// Writes `sent` from a thread of its own while reading back until `data` holds the payload;
// seconds from the first write to the last byte read.
double echo(int fd, const std::vector<std::uint8_t>& sent,
            const std::function<void(std::span<const std::uint8_t>)>& take,
            const std::vector<std::uint8_t>& got) {
  const auto& data = payload();
  const auto start = Clock::now();
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < sent.size()) {
      const ssize_t put = ::write(fd, sent.data() + at, sent.size() - at);
      if (put <= 0) {
        return;
      }
      at += static_cast<std::size_t>(put);
    }
  });
  std::uint8_t buffer[65536];
  while (got.size() < data.size()) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    take(std::span(buffer, static_cast<std::size_t>(n)));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  writer.join();
  if (got != data) {
    throw std::runtime_error("the bytes that came back differ");
  }
  return seconds;
}

// The payload as it is, both ways.
double plainEcho(int fd) {
  std::vector<std::uint8_t> got;
  got.reserve(kBytes);
  return echo(
      fd, payload(),
      [&](std::span<const std::uint8_t> bytes) {
        got.insert(got.end(), bytes.begin(), bytes.end());
      },
      got);
}

// A Telnet client: it asks for the COM-PORT-OPTION, doubles IAC in what it sends and undoubles
// what comes back.
double telnetEcho(int fd) {
  using namespace kly::tool::telnet;
  std::vector<std::uint8_t> sent;
  appendNegotiation(sent, Verb::will, comPortOption);
  appendEscaped(sent, payload());
  std::vector<std::uint8_t> got;
  got.reserve(kBytes);
  kly::tool::TelnetParser parser;
  TelnetData handler(got);
  return echo(
      fd, sent, [&](std::span<const std::uint8_t> bytes) { parser.feed(bytes, handler); }, got);
}

nlohmann::json firstLine(ChildProcess& process) {
  const auto line = process.readLine(10);
  if (!line) {
    throw std::runtime_error("kly did not start: " + process.error());
  }
  return nlohmann::json::parse(*line);
}

void report(benchmark::State& state, double seconds) {
  state.SetIterationTime(seconds);
  state.counters["KiB/s"] = benchmark::Counter(static_cast<double>(kBytes) / 1024.0 / seconds);
}

void BM_Send(benchmark::State& state) {
  const std::string file = "bench_serial_ports.bin";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(payload().data()),
             static_cast<std::streamsize>(payload().size()));
  for (auto _ : state) {
    ChildProcess process(kly({"send", file, "--to", "BX726-A", "--baud", kBaud, "--verify"}));
    process.closeInput();
    std::string out;
    while (const auto line = process.readLine(120)) {
      out += *line;
    }
    if (process.wait(10) != 0) {
      throw std::runtime_error("kly send failed: " + process.error());
    }
    report(state, nlohmann::json::parse(out).at("seconds").get<double>());
  }
  std::remove(file.c_str());
}

void BM_Pty(benchmark::State& state) {
  for (auto _ : state) {
    ChildProcess process(kly({"pty", "--to", "BX726-A"}));
    const std::string path = firstLine(process).at("path");
    while (const auto line = process.readLine(10)) {
      if (nlohmann::json::parse(*line).value("event", "") == "modemLines") {
        break;  // the chip has the pseudo-terminal's starting settings
      }
    }
    const platform::FileDescriptor port(::open(path.c_str(), O_RDWR | O_NOCTTY));
    termios t{};
    ::tcgetattr(port.get(), &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B3000000);
    ::tcsetattr(port.get(), TCSANOW, &t);
    while (const auto line = process.readLine(10)) {
      if (nlohmann::json::parse(*line).value("baudRate", 0) == 3000000) {
        break;
      }
    }
    report(state, plainEcho(port.get()));
    process.signal(SIGINT);
    process.wait(10);
  }
}

void BM_Serve(benchmark::State& state) {
  const bool telnet = state.range(0) == 1;
  for (auto _ : state) {
    ChildProcess process(
        kly({"serve", "--to", "BX726-A", "--listen", "127.0.0.1:0", "--baud", kBaud}));
    const std::string address = firstLine(process).at("address");
    while (const auto line = process.readLine(10)) {
      if (nlohmann::json::parse(*line).value("event", "") == "modemLines") {
        break;  // connected, and the chip set to the speed asked for
      }
    }
    const auto colon = address.rfind(':');
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), nullptr,
                      &found) != 0) {
      throw std::runtime_error("cannot resolve " + address);
    }
    const platform::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
    const int connected = ::connect(socket.get(), found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    if (connected != 0) {
      throw std::runtime_error("cannot connect to kly serve");
    }
    report(state, telnet ? telnetEcho(socket.get()) : plainEcho(socket.get()));
    process.signal(SIGINT);
    process.wait(10);
  }
}

}  // namespace

BENCHMARK(BM_Send)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_Pty)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
// 0: a client that never negotiates (a plain byte stream), 1: a Telnet client.
BENCHMARK(BM_Serve)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(
    benchmark::kSecond);

BENCHMARK_MAIN();
