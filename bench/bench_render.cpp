#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DajoBase/Controllers/DAJO_BaseNavController.h"
#include "DajoBase/Controllers/MH_VC_BaseViewController.h"
#include "DajoBase/Controllers/UIViewController+Hud.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIWindow.h"
#include "platform/ui/render/ViewRenderer.h"
#include "platform/ui/screens/UIWindow+RootViewController.h"
#include "spdlog/spdlog.h"

// One frame of the 375 x 667 point base screen under its navigation bar, with a spinner
// overlay and a dozen lines of text, painted at 2x (750 x 1334 pixels). "Repaint" paints what
// the views recorded, as a frame with no change does; "Redraw" marks every view first, so the
// frame also records every view's drawing again and lays out its text.

namespace {

struct BaseScreen {
  std::shared_ptr<platform::UIWindow> window =
      std::make_shared<platform::UIWindow>(platform::CGRect(0, 0, 375, 667));
  std::shared_ptr<dajo::MH_VC_BaseViewController> screen =
      std::make_shared<dajo::MH_VC_BaseViewController>(std::nullopt, std::nullopt);
  std::shared_ptr<dajo::DAJO_BaseNavController> nav =
      std::make_shared<dajo::DAJO_BaseNavController>(screen);

  BaseScreen() {
    screen->setTitle("BX726-A");
    screen->leftBarItem("关闭", {});
    screen->rightBarItem("保存", {});
    platform::setRootViewController(*window, nav);
    nav->viewWillAppear(false);
    nav->viewDidAppear(false);
    for (int i = 0; i < 12; ++i) {
      auto line = std::make_shared<platform::UILabel>(platform::CGRect(16, 60 + 32 * i, 343, 22));
      line->setText("第 " + std::to_string(i + 1) + " 行 received 1024 bytes at 921600 baud");
      screen->view()->addSubview(line);
    }
    dajo::showLoadingWithText(*screen, "正在连接…");
  }
};

void markAll(platform::UIView& view) {
  view.setNeedsDisplay();
  for (const auto& child : view.subviews())
    markAll(*child);
}

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void report(benchmark::State& state, const platform::RenderedImage& image) {
  state.counters["image_bytes"] = static_cast<double>(image.width()) * image.height() * 4;
  state.counters["peak_rss_KiB"] = static_cast<double>(peakResidentKiB());
}

void BM_BaseScreenWithOverlay_Repaint(benchmark::State& state) {
  BaseScreen base;
  platform::RenderedImage last = platform::renderView(*base.window, 2);
  for (auto _ : state) {
    last = platform::renderView(*base.window, 2);
    benchmark::DoNotOptimize(last.surface());
  }
  report(state, last);
}
BENCHMARK(BM_BaseScreenWithOverlay_Repaint)->Unit(benchmark::kMillisecond);

void BM_BaseScreenWithOverlay_Redraw(benchmark::State& state) {
  BaseScreen base;
  platform::RenderedImage last = platform::renderView(*base.window, 2);
  for (auto _ : state) {
    markAll(*base.window);
    last = platform::renderView(*base.window, 2);
    benchmark::DoNotOptimize(last.surface());
  }
  report(state, last);
}
BENCHMARK(BM_BaseScreenWithOverlay_Redraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::off);  // the screens' lifetime lines
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
