// The app's terminal on a long stream, on virtual time: lines typed at a steady rate go out
// through the app's acknowledged transfers, the loopback chip sends them back, and the
// terminal shows them. The resident memory is read every minute; it stays flat when nothing
// grows with the stream (the terminal keeps the last part of what came, the manager's log is
// capped).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "apps/kly-app/KlyApp.h"
#include "platform/bluetooth/CBPeripheral.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/store/SecretStore.h"
#include "platform/ui/core/UIWindow.h"
#include "tests/apps/kly-app/AppProcess.h"
#include "tests/support/ResidentMemory.h"
#include "tools/sim-world/SimulatedRadio.h"

extern char** environ;

namespace {

constexpr double kStreamSeconds = 600;
constexpr double kLineInterval = 0.1;
constexpr std::size_t kLineBytes = 400;  // 4000 bytes a second, within a 115200-baud UART
constexpr double kSampleInterval = 60;

class Received final : public klyapp::BridgeLinkObserver {
 public:
  void linkReceived(const platform::ByteData& bytes) override { total += bytes.size(); }
  std::uint64_t total = 0;
};

void BM_TerminalTenMinuteStream(benchmark::State& state) {
  for (auto _ : state) {
    platform::Clock::setCurrent(std::make_shared<platform::VirtualClock>());
    platform::SecretStore::setSettings({platform::SecretStoreSettings::Backend::memory, {}, "b"});
    const auto world = kly::tool::SimulatedRadio::start({});
    platform::setDefaultBackend(std::shared_ptr<platform::CBBackend>(world, world->radio().get()));
    auto& loop = platform::RunLoop::main();
    const auto window = std::make_shared<platform::UIWindow>();
    const auto app = klyapp::KlyApp::create(window, {{}, "help.html", "."});
    const auto received = std::make_shared<Received>();
    app->link()->addObserver(received);
    loop.runFor(platform::seconds(1));
    for (const auto& advertiser : app->link()->advertisers()) {
      if (advertiser.name == "BX726-A") {
        app->link()->connect(advertiser.peripheral);
      }
    }
    loop.runUntil([&] { return app->terminal() != nullptr; }, platform::seconds(5));
    const auto terminal = app->terminal();
    if (!terminal) {
      state.SkipWithError("no connection");
      return;
    }
    loop.runFor(platform::seconds(3));
    const std::string line(kLineBytes - 1, 'k');
    long first = 0;
    long most = 0;
    long last = 0;
    std::uint64_t sent = 0;
    for (double t = 0; t < kStreamSeconds; t += kLineInterval) {
      if (!terminal->transfer() || terminal->transfer()->isFinished()) {
        terminal->field()->setText(line);
        terminal->sendField();
        sent += kLineBytes;
      }
      loop.runFor(platform::seconds(kLineInterval));
      if (static_cast<long>(t / kSampleInterval) !=
          static_cast<long>((t + kLineInterval) / kSampleInterval)) {
        last = testing_support::residentKb();
        first = first == 0 ? last : first;
        most = std::max(most, last);
      }
    }
    loop.runFor(platform::seconds(2));
    state.counters["bytes_sent"] = static_cast<double>(sent);
    state.counters["bytes_returned"] = static_cast<double>(received->total);
    state.counters["terminal_kept_bytes"] = static_cast<double>(terminal->receivedLog().size());
    state.counters["manager_log_lines"] =
        static_cast<double>(app->link()->manager().logBuffer().size());
    state.counters["rss_kB_1min"] = static_cast<double>(first);
    state.counters["rss_kB_10min"] = static_cast<double>(last);
    state.counters["rss_max_over_1min"] = static_cast<double>(most) / static_cast<double>(first);
  }
}
BENCHMARK(BM_TerminalTenMinuteStream)->Iterations(1)->Unit(benchmark::kSecond);

#ifdef KLY_APP_BINARY
// Context switches of each thread of process `pid` so far, by thread: each is a wakeup.
std::map<std::string, long> contextSwitches(pid_t pid) {
  std::map<std::string, long> switches;
  const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::string key;
    long& total = switches[task.path().filename().string()];
    while (status >> key) {
      if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
        long count = 0;
        status >> count;
        total += count;
      }
    }
  }
  return switches;
}

// The wakeups between two samples: of the threads there at the end (a thread that has ended
// took its count with it), and the threads that came and went.
struct Wakeups {
  long count = 0;
  std::size_t threadsStarted = 0;
  std::size_t threadsEnded = 0;
};
Wakeups between(const std::map<std::string, long>& before,
                const std::map<std::string, long>& after) {
  Wakeups wakeups;
  for (const auto& [thread, count] : after) {
    const auto was = before.find(thread);
    wakeups.count += count - (was == before.end() ? 0 : was->second);
    wakeups.threadsStarted += was == before.end() ? 1 : 0;
  }
  for (const auto& entry : before) {
    wakeups.threadsEnded += after.contains(entry.first) ? 0 : 1;
  }
  return wakeups;
}

// An X server of the benchmark's own; its display number, or empty when there is none.
std::string startXvfb(pid_t& xvfb) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return {};
  }
  const int keep = dup(fds[1]);
  const std::string fd = std::to_string(keep);
  const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                        "800x800x24", "-nolisten",  "tcp",      nullptr};
  if (posix_spawnp(&xvfb, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    xvfb = -1;
  }
  close(keep);
  close(fds[1]);
  std::string number;
  char c = 0;
  while (xvfb > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  close(fds[0]);
  return number;
}

// The built app in an X server, connected to a chip and left alone: what it costs to wait.
void BM_IdleConnectedAppWakeups(benchmark::State& state) {
  for (auto _ : state) {
    pid_t xvfb = -1;
    const std::string display = startXvfb(xvfb);
    if (display.empty()) {
      state.SkipWithError("no Xvfb (Debian package xvfb)");
      return;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    {
      klyapp::test::AppProcess app({KLY_APP_BINARY});
      const bool connected =
          app.waitForLine("devices: 5") >= 0 &&
          std::system(
              "xdotool search --sync --name 'KLY bridge' mousemove --window %1 100 96 "
              "click 1") == 0 &&
          app.waitForLine("connected to BX726-A") >= 0;
      if (!connected) {
        state.SkipWithError(("the app did not connect: " + app.output()).c_str());
      } else {
        // The success overlay goes, the toolkit's idle worker threads end (GLib lets them go
        // after 15 s), then nothing is asked of the app.
        std::this_thread::sleep_for(std::chrono::seconds(20));
        const auto before = contextSwitches(app.pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const auto after = contextSwitches(app.pid());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Wakeups wakeups = between(before, after);
        state.counters["wakeups_per_s"] = static_cast<double>(wakeups.count) / seconds;
        state.counters["threads"] = static_cast<double>(after.size());
        state.counters["threads_started"] = static_cast<double>(wakeups.threadsStarted);
        state.counters["threads_ended"] = static_cast<double>(wakeups.threadsEnded);
      }
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
}
BENCHMARK(BM_IdleConnectedAppWakeups)->Iterations(1)->Unit(benchmark::kSecond);
#endif

}  // namespace

BENCHMARK_MAIN();
