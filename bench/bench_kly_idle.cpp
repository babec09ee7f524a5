// kly at rest: how often an idle bridge wakes, and how soon a command ends once its work is
// done. Real processes in real time.
//
// BM_IdleWakeups: `kly pty` with a program holding the port open (argument 0), and `kly serve`
// with a client that sends nothing (1), each left alone for ten seconds once it has settled;
// `wakeups_per_s` counts the context switches of all its threads (from /proc) over that time.
//
// BM_ScanExit: `kly scan --seconds 0.1` from start to exit; `beyond_scan_ms` is what it takes
// beyond the scan's 100 ms: starting the process, powering on and ending.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileDescriptor.h"
#include "tests/support/ChildProcess.h"

namespace {

using testing_support::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr auto kSettle = std::chrono::milliseconds(1500);
constexpr auto kIdle = std::chrono::seconds(10);

// Voluntary and involuntary context switches of every thread of `pid`.
long long switches(pid_t pid) {
  long long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        total += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  return total;
}

platform::FileDescriptor connectTo(const std::string& address) {
  const auto colon = address.rfind(':');
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), nullptr,
                    &found) != 0) {
    throw std::runtime_error("cannot resolve " + address);
  }
  platform::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
  const int connected = ::connect(socket.get(), found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  if (connected != 0) {
    throw std::runtime_error("cannot connect to kly serve");
  }
  return socket;
}

void BM_IdleWakeups(benchmark::State& state) {
  const bool serve = state.range(0) == 1;
  for (auto _ : state) {
    ChildProcess kly(
        serve ? std::vector<std::string>{KLY_BINARY, "--json", "serve", "--to", "BX726-A",
                                         "--listen", "127.0.0.1:0"}
              : std::vector<std::string>{KLY_BINARY, "--json", "pty", "--to", "BX726-A"});
    const auto first = kly.readLine(10);
    if (!first) {
      throw std::runtime_error("kly did not start: " + kly.error());
    }
    const auto opened = nlohmann::json::parse(*first);
    const platform::FileDescriptor holder =
        serve ? connectTo(opened.at("address"))
              : platform::FileDescriptor(
                    ::open(opened.at("path").get<std::string>().c_str(), O_RDWR | O_NOCTTY));
    std::this_thread::sleep_for(kSettle);
    const long long before = switches(kly.pid());
    const auto start = Clock::now();
    std::this_thread::sleep_for(kIdle);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long long after = switches(kly.pid());
    state.SetIterationTime(seconds);
    state.counters["wakeups_per_s"] = static_cast<double>(after - before) / seconds;
    kly.signal(SIGINT);
    kly.wait(10);
  }
}

void BM_ScanExit(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    ChildProcess kly({KLY_BINARY, "scan", "--seconds", "0.1"});
    while (kly.readLine(10)) {
    }
    if (kly.wait(10) != 0) {
      throw std::runtime_error("kly scan failed: " + kly.error());
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000.0);
    state.counters["beyond_scan_ms"] = ms - 100.0;
  }
}

}  // namespace

BENCHMARK(BM_IdleWakeups)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ScanExit)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
