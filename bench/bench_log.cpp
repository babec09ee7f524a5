// The cost of one dajolog line on the calling thread, against spdlog's own asynchronous logger
// writing the same line to the same sink, in the same run. Both hand the line to spdlog's
// shared queue; the sink (a console sink on /dev/null) writes on the queue's worker.

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "DajoBase/DajoLog.h"

namespace {

using ConsoleSink = spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>;

struct Loggers {
  std::shared_ptr<ConsoleSink> sink;
  std::shared_ptr<spdlog::async_logger> async;

  Loggers() {
    std::FILE* devNull = std::fopen("/dev/null", "w");
    sink = std::make_shared<ConsoleSink>(devNull, spdlog::color_mode::never);
    // The console sink of the default logger, before dajolog binds to it.
    spdlog::default_logger()->sinks() = {sink};
    dajo::logSetup();
    async = std::make_shared<spdlog::async_logger>("async", sink, spdlog::thread_pool(),
                                                   spdlog::async_overflow_policy::block);
    async->set_level(spdlog::level::err);
  }

  static Loggers& get() {
    static Loggers loggers;
    return loggers;
  }
};

// Until the queue's worker has taken everything; false after a few seconds.
bool drained() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (spdlog::thread_pool()->queue_size() != 0) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

double secondsOf(const auto& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration logs a burst of lines through dajolog and the same number through spdlog's
// asynchronous logger, each burst well within the queue so that no call waits for the worker.
void BM_LogLine(benchmark::State& state) {
  auto& loggers = Loggers::get();
  constexpr int kBurst = 1000;
  // The same call site for both, so both write the same line.
  const auto site = dajo::LogSite::current();
  const spdlog::source_loc location{site.file, static_cast<int>(site.line), site.function};
  double dajo = 0;
  double spd = 0;
  for (auto _ : state) {
    const double seconds = secondsOf([&site] {
      for (int i = 0; i < kBurst; ++i)
        dajo::dajoLog([] { return dajo::LogMessage("saveuser keychain.set error"); }, site);
    });
    dajo += seconds;
    state.SetIterationTime(seconds);
    if (!drained()) {
      state.SkipWithError("the queue did not drain");
      return;
    }
    spd += secondsOf([&] {
      for (int i = 0; i < kBurst; ++i)
        loggers.async->log(location, spdlog::level::err, "saveuser keychain.set error");
    });
    if (!drained()) {
      state.SkipWithError("the queue did not drain");
      return;
    }
  }
  const double lines = static_cast<double>(state.iterations()) * kBurst;
  state.counters["dajolog_ns"] = dajo / lines * 1e9;
  state.counters["spdlog_async_ns"] = spd / lines * 1e9;
  state.counters["ratio_to_spdlog_async"] = dajo / spd;
}
BENCHMARK(BM_LogLine)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
