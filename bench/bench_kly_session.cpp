// A terminal-style session of an hour on virtual time: typed bytes at a steady rate go out
// through the byte stream, the loopback chip sends them back, and the resident memory is read
// every ten minutes. It stays flat when nothing grows with the session (the manager's log is
// capped, no copy of what went either way is kept).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"
#include "tests/support/ResidentMemory.h"
#include "tools/kly/cli/CommandContext.h"
#include "tools/kly/link/OpenSession.h"
#include "tools/kly/stream/ByteSink.h"
#include "tools/kly/stream/ByteSource.h"
#include "tools/kly/stream/ByteStream.h"

namespace {

using kly::tool::ByteSink;
using kly::tool::ByteSource;
using kly::tool::ByteStream;

constexpr double kSessionSeconds = 3600;
constexpr double kBytesPerSecond = 8000;  // within what a 115200-baud UART returns
constexpr double kTypingInterval = 0.1;
constexpr double kSampleInterval = 600;

double now() {
  return std::chrono::duration<double>(platform::RunLoop::main().clock().now().time_since_epoch())
      .count();
}

// Bytes as a typist at a steady rate would give them, until the session's end.
class TypedSource final : public ByteSource {
 public:
  explicit TypedSource(double start) : start_(start) {}

  Read read(std::span<std::uint8_t> buffer) override {
    const double elapsed = std::min(now() - start_, kSessionSeconds);
    const auto due = static_cast<std::uint64_t>(elapsed * kBytesPerSecond);
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(due - made_, buffer.size()));
    for (std::size_t i = 0; i < count; ++i) {
      buffer[i] = static_cast<std::uint8_t>('a' + (made_ + i) % 26);
    }
    made_ += count;
    return {count, elapsed >= kSessionSeconds && made_ == due};
  }
  std::string name() const override { return "the typist"; }

 private:
  double start_;
  std::uint64_t made_ = 0;
};

class CountingSink final : public ByteSink {
 public:
  std::uint64_t bytes = 0;
  void write(std::span<const std::uint8_t> data) override { bytes += data.size(); }
  std::size_t backlog() const override { return 0; }
  std::size_t limit() const override { return 1; }
  void setWake(std::function<void()> /*wake*/) override {}
  void check() const override {}
};

// Made once: the virtual clock must be in place before the main loop and the manager exist.
struct World {
  kly::tool::ToolOptions options;
  kly::tool::Interrupt interrupt;
  kly::tool::CommandContext context{options, interrupt, nullptr, false};

  World() { platform::Clock::setCurrent(std::make_shared<platform::VirtualClock>()); }
  static World& get() {
    static World world;
    return world;
  }
};

void BM_TermSessionOneHour(benchmark::State& state) {
  World& world = World::get();
  std::vector<long> samples;
  std::uint64_t returned = 0, acknowledged = 0;
  for (auto _ : state) {
    const auto session = kly::tool::connectTo(world.context, "BX726-A");
    auto& loop = platform::RunLoop::main();
    TypedSource source(now());
    CountingSink sink;
    ByteStream::Settings settings;
    settings.acknowledgeAll = false;
    settings.lingerForEcho = true;
    ByteStream stream(*session, source, settings);
    stream.setSink(&sink);
    // The typist's keys, and a look at the memory every ten minutes.
    struct Ticks {
      std::function<void()> type, sample;
    } ticks;
    ticks.type = [&] {
      stream.wake();
      loop.schedule(platform::seconds(kTypingInterval), ticks.type, &ticks);
    };
    ticks.sample = [&] {
      samples.push_back(testing_support::residentKb());
      loop.schedule(platform::seconds(kSampleInterval), ticks.sample, &ticks);
    };
    loop.schedule(platform::seconds(kTypingInterval), ticks.type, &ticks);
    loop.schedule(platform::seconds(kSampleInterval), ticks.sample, &ticks);
    stream.run();
    loop.cancelAll(&ticks);
    session->disconnect();
    returned = sink.bytes;
    acknowledged = stream.counts().acknowledged;
  }
  state.counters["bytes_returned"] = static_cast<double>(returned);
  state.counters["bytes_acknowledged"] = static_cast<double>(acknowledged);
  // The first look, at ten minutes, is the session's working set; the later ones must not grow.
  const long first = samples.front();
  const long last = samples.back();
  const long most = *std::max_element(samples.begin(), samples.end());
  state.counters["rss_kB_10min"] = static_cast<double>(first);
  state.counters["rss_kB_60min"] = static_cast<double>(last);
  state.counters["rss_max_over_10min"] = static_cast<double>(most) / static_cast<double>(first);
}
BENCHMARK(BM_TermSessionOneHour)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
