#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIWindow.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/host/gtk/GtkWindowHost.h"
#include "platform/ui/screens/UIWindow+RootViewController.h"
#include "spdlog/spdlog.h"

// A hosted window of two screens of text in a navigation stack.
//   Drag: a back swipe moving 4 points a frame at 2x, each frame laid out, drawn and painted
//   where it changed, as the host paints it (the GTK host then only shows the frame).
//   Idle: an open GTK window (DISPLAY must name an X server, Xvfb will do) left alone for 10 s;
//   "wakeups/s" counts the main thread's context switches from /proc, each one a wakeup.

namespace {

std::shared_ptr<dajo::MH_VC_BaseViewController> textScreen(const std::string& title) {
  auto screen = std::make_shared<dajo::MH_VC_BaseViewController>(std::nullopt, std::nullopt);
  screen->setTitle(title);
  for (int i = 0; i < 16; ++i) {
    auto line = std::make_shared<platform::UILabel>(platform::CGRect(16, 16 + 32 * i, 343, 22));
    line->setText(title + " 第 " + std::to_string(i + 1) + " 行 received 1024 bytes");
    screen->view()->addSubview(line);
  }
  return screen;
}

struct Stack {
  std::shared_ptr<platform::UIWindow> window =
      std::make_shared<platform::UIWindow>(platform::CGRect(0, 0, 375, 667));
  std::shared_ptr<dajo::DAJO_BaseNavController> nav =
      std::make_shared<dajo::DAJO_BaseNavController>(textScreen("设备"));

  Stack() {
    spdlog::set_level(spdlog::level::off);
    platform::setRootViewController(*window, nav);
    nav->viewWillAppear(false);
    nav->viewDidAppear(false);
    nav->pushViewController(textScreen("串口"), false);
  }
};

void BM_DragRepaint2x(benchmark::State& state) {
  Stack stack;
  platform::WindowHost host(stack.window, {375, 667}, 2);
  host.update();
  stack.window->touchBegan({3, 300});
  double x = 3;
  double painted = 0;
  for (auto _ : state) {
    x = x > 340 ? 20 : x + 4;
    stack.window->touchMoved({x, 300});
    const auto area = host.update();
    painted += area.size.width * area.size.height;
    benchmark::DoNotOptimize(host.frame().surface());
  }
  stack.window->touchEnded({x, 300});
  state.counters["painted_share"] =
      painted / (375.0 * 667.0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DragRepaint2x)->Unit(benchmark::kMillisecond);

long contextSwitches(long tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  long total = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("voluntary_ctxt_switches:") ||
        line.starts_with("nonvoluntary_ctxt_switches:"))
      total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

void BM_IdleWindowWakeups(benchmark::State& state) {
  Stack stack;
  std::string error;
  const auto host = platform::GtkWindowHost::open(stack.window, {.title = "idle"}, &error);
  if (!host) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto& loop = platform::RunLoop::main();
  // Shown and painted, and whatever GTK does once at start done.
  loop.runFor(std::chrono::seconds(2));
  constexpr auto kIdle = std::chrono::seconds(10);
  const long mainThread = ::syscall(SYS_gettid);
  long wakeups = 0;
  for (auto _ : state) {
    // Counted from beside the loop, so that the end of the count does not wake it first.
    std::atomic<bool> counted{false};
    std::thread counter([&] {
      const long before = contextSwitches(mainThread);
      std::this_thread::sleep_for(kIdle);
      wakeups += contextSwitches(mainThread) - before;
      counted = true;
      loop.post([] {});
    });
    loop.runUntil([&] { return counted.load(); });
    counter.join();
  }
  state.counters["wakeups/s"] =
      static_cast<double>(wakeups) / static_cast<double>(state.iterations()) / 10.0;
}
BENCHMARK(BM_IdleWindowWakeups)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
