// The manager's data path on the simulated radio, in real time: the acknowledged write
// protocol against its own floor, received values per second, and log memory per line.
// Every wait is bounded: a benchmark that loses a report fails instead of hanging.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "KLYBLELibrary/KLYBLEManager.h"
#include "KLYBLELibrary/LogBuffer.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"

namespace {

using kly::KLYBLEManager;
using platform::ByteData;
using platform::SimBridgeChip;

double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class CountingObserver final : public kly::BLEAssistDelegate {
 public:
  std::size_t values = 0;
  void BLEManagerUpdateValueForCharacteristic(const std::shared_ptr<platform::CBPeripheral>&,
                                              const std::shared_ptr<platform::CBCharacteristic>&,
                                              const std::optional<platform::NSError>&) override {
    ++values;
  }
};

// Runs the main loop until `done` holds; false when `seconds` passed first, so no benchmark
// can hang on a report that never comes.
bool runUntil(const std::function<bool()>& done, double seconds = 10) {
  return platform::RunLoop::main().runUntil(done, platform::seconds(seconds));
}

// One manager per process, on the system clock, with one chip per link size.
struct World {
  std::shared_ptr<platform::SimRadio> radio = std::make_shared<platform::SimRadio>();
  std::map<std::size_t, std::shared_ptr<SimBridgeChip>> chips;
  std::shared_ptr<KLYBLEManager> manager;
  std::shared_ptr<CountingObserver> observer = std::make_shared<CountingObserver>();

  World() {
    SimBridgeChip::Settings settings;
    settings.alwaysReady = true;
    for (const std::size_t limit : {244u, 100u}) {
      auto chip = std::make_shared<SimBridgeChip>("BX726-" + std::to_string(limit), settings);
      chip->setMTU(limit + 3);
      chip->setRecordsWrites(false);  // megabytes go through it
      radio->addPeripheral(chip);
      chips[limit] = chip;
    }
    platform::setDefaultBackend(radio);
    manager = KLYBLEManager::getInstance();
    manager->setDelegate(observer);
  }

  static World& get() {
    static World world;
    return world;
  }

  // The chip of that link size, connected and set up; null when that took too long.
  std::shared_ptr<platform::CBPeripheral> connect(std::size_t limit) {
    if (!runUntil(
            [&] { return manager->centralManager()->isScanning() || manager->peripheral(); })) {
      return nullptr;
    }
    auto peripheral =
        manager->retrievePeripheralsWithIdentifiers({chips.at(limit)->identifier()}).at(0);
    if (manager->peripheral() != peripheral) {
      manager->connect(peripheral);
    }
    const bool ready = runUntil([&] {
      if (manager->peripheral() != peripheral || !manager->waitResponse() ||
          manager->writeWithoutMaxLen() != static_cast<std::int64_t>(limit)) {
        return false;
      }
      const auto data = characteristic(peripheral, "FFF1");
      const auto control = characteristic(peripheral, "FFF3");
      return data != nullptr && data->isNotifying() && control != nullptr && control->isNotifying();
    });
    return ready ? peripheral : nullptr;
  }

  static std::shared_ptr<platform::CBCharacteristic> characteristic(
      const std::shared_ptr<platform::CBPeripheral>& peripheral, const char* uuid) {
    for (const auto& s : peripheral->services())
      for (const auto& c : s->characteristics())
        if (c->UUID().UUIDString() == uuid)
          return c;
    return nullptr;
  }
};

// What the protocol itself sleeps for one transfer of `length` bytes, starting with no bytes
// counted, readiness unknown and the confirmation gate open, on a chip that is always ready
// and confirms at once: one readiness poll before the first chunk; with the long pause, the
// pause after every write (a confirmation arrives within it, so no confirmation wait is
// needed); with the short pause, which has no sleep after a write, one confirmation poll
// before each chunk that follows a chunk sent with response.
struct Floor {
  std::size_t sleeps = 1;
  std::chrono::microseconds pause;

  Floor(std::size_t length, std::int64_t limit)
      : pause(limit > 100 ? std::chrono::microseconds(15000) : std::chrono::microseconds(1000)) {
    const bool longPause = limit > 100;
    const std::int64_t threshold = limit >= 100 ? 600 : 2400;
    const std::size_t chunks = (length + static_cast<std::size_t>(limit) - 1) / limit;
    std::int64_t count = 0;
    bool previousAcknowledged = false;
    for (std::size_t k = 0; k < chunks; ++k) {
      if (previousAcknowledged && !longPause)
        ++sleeps;
      count += std::min<std::int64_t>(limit, static_cast<std::int64_t>(length - k * limit));
      previousAcknowledged = count >= threshold;
      if (previousAcknowledged)
        count = 0;
      if (longPause)
        ++sleeps;
    }
  }

  double seconds() const {
    return static_cast<double>(sleeps) * std::chrono::duration<double>(pause).count();
  }

  // Wall seconds a bare thread takes for exactly these sleeps, one plain sleep_for each.
  double bareThreadSeconds() const {
    double elapsed = 0;
    std::thread bare([&] {
      const auto start = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < sleeps; ++i)
        std::this_thread::sleep_for(pause);
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    bare.join();
    return elapsed;
  }
};

// One transfer's progress, shared with the write callbacks on the worker, which may outlive
// an iteration that gave up waiting.
struct Progress {
  std::atomic<std::size_t> done{0};
  double workerStart = 0;
  double workerEnd = 0;
};

// Arguments: link size, KiB sent. Each repetition sends once and then lets a bare thread
// sleep the protocol's floor, so both ratios come from the same moment of the machine.
void BM_AcknowledgedWrite(benchmark::State& state) {
  World& world = World::get();
  const auto limit = static_cast<std::size_t>(state.range(0));
  const auto peripheral = world.connect(limit);
  if (!peripheral) {
    state.SkipWithError("the chip did not connect");
    return;
  }
  const auto fff2 = World::characteristic(peripheral, "FFF2");
  const ByteData data(static_cast<std::size_t>(state.range(1)) * 1024, 0x5A);
  const std::size_t chunks = (data.size() + limit - 1) / limit;
  const Floor floor(data.size(), static_cast<std::int64_t>(limit));
  auto& loop = platform::RunLoop::main();
  auto& manager = *world.manager;

  double ratio = 0, bareRatio = 0, workerCpu = 0, mainCpu = 0;
  for (auto _ : state) {
    manager.setWriteCount(0);
    manager.setCanSendWrite(false);
    if (!runUntil([&] { return manager.waitResponse(); })) {
      state.SkipWithError("the confirmation gate stayed shut");
      return;
    }
    manager.clearLog();

    auto progress = std::make_shared<Progress>();
    const double mainStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    manager.writeData(data, peripheral, fff2, [progress, chunks, &loop](std::int64_t) {
      const std::size_t n = progress->done.load() + 1;
      if (n == 1)
        progress->workerStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      if (n == chunks)
        progress->workerEnd = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      // Recorded before the loop is woken to look at it.
      progress->done.store(n);
      if (n == chunks)
        loop.post([] {});
    });
    if (!runUntil([&] { return progress->done.load() == chunks; }, 20 * floor.seconds() + 10)) {
      manager.writeQueue()->cancelAllOperations();
      state.SkipWithError("the transfer did not finish");
      return;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double mainUsed = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainStart;
    const double bare = floor.bareThreadSeconds();
    state.SetIterationTime(elapsed);
    ratio += elapsed / floor.seconds();
    bareRatio += elapsed / bare;
    workerCpu += (progress->workerEnd - progress->workerStart) / static_cast<double>(chunks - 1);
    mainCpu += mainUsed / static_cast<double>(chunks);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_s"] = floor.seconds();
  state.counters["ratio_to_floor"] = ratio / n;
  state.counters["ratio_to_bare_thread"] = bareRatio / n;
  state.counters["chunks"] = static_cast<double>(chunks);
  state.counters["worker_cpu_us_per_chunk"] = workerCpu / n * 1e6;
  state.counters["main_cpu_us_per_chunk"] = mainCpu / n * 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(data.size()) * state.iterations());
}
BENCHMARK(BM_AcknowledgedWrite)
    ->Args({244, 64})
    ->Args({100, 256})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The log keeps a line per value. Argument `log`: 0 keeps it unbounded as the manager's default
// does, emptied every 65536 lines here so memory stays put, each line landing on fresh pages;
// 1 caps it at kly's 1000 lines, so its memory is reused.
constexpr std::size_t kValuesPerLog = 65536;
constexpr std::size_t kToolLogLines = 1000;

class LogSetting {
 public:
  LogSetting(KLYBLEManager& manager, bool capped) : manager_(manager) {
    if (capped)
      manager_.logBuffer().setMaxLines(kToolLogLines);
    manager_.clearLog();
  }
  ~LogSetting() {
    manager_.logBuffer().setMaxLines(std::nullopt);
    manager_.clearLog();
  }
  LogSetting(const LogSetting&) = delete;
  LogSetting& operator=(const LogSetting&) = delete;

  // After `values` more lines.
  void added(std::size_t values) {
    lines_ += values;
    if (lines_ >= kValuesPerLog) {
      manager_.clearLog();
      lines_ = 0;
    }
  }

 private:
  KLYBLEManager& manager_;
  std::size_t lines_ = 0;
};

// One received value as the main loop handles it: log line, status check, observer call.
// Arguments: 1 for a status packet on FFF3, 0 for data on FFF1; the log setting.
void BM_ReceivedValue(benchmark::State& state) {
  World& world = World::get();
  const auto peripheral = world.connect(244);
  if (!peripheral) {
    state.SkipWithError("the chip did not connect");
    return;
  }
  const bool status = state.range(0) == 1;
  const auto channel = World::characteristic(peripheral, status ? "FFF3" : "FFF1");
  // A 0x88 packet reporting the send buffer full, or a full-size data packet.
  const ByteData value =
      status ? ByteData{0x88, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04} : ByteData(244, 0x41);
  auto chip = world.chips.at(244);
  const std::size_t seen = world.observer->values;
  chip->notify(status ? SimBridgeChip::controlUUID() : SimBridgeChip::dataInUUID(), value);
  if (!runUntil([&] { return world.observer->values > seen; })) {
    state.SkipWithError("the value did not arrive");
    return;
  }
  auto& manager = *world.manager;
  LogSetting log(manager, state.range(1) == 1);
  for (auto _ : state) {
    manager.peripheralDidUpdateValueForCharacteristicError(peripheral, channel, std::nullopt);
    log.added(1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceivedValue)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Values along the whole road an app sees: the chip's notification, the radio's report through
// the main loop, the central and the peripheral, the manager, the observer. Arguments: values
// the chip sends before the loop runs; the log setting.
void BM_ReceivedValuePath(benchmark::State& state) {
  World& world = World::get();
  if (!world.connect(244)) {
    state.SkipWithError("the chip did not connect");
    return;
  }
  auto chip = world.chips.at(244);
  const ByteData value(244, 0x41);
  const auto batch = static_cast<std::size_t>(state.range(0));
  LogSetting log(*world.manager, state.range(1) == 1);
  for (auto _ : state) {
    const std::size_t expected = world.observer->values + batch;
    for (std::size_t i = 0; i < batch; ++i)
      chip->notify(SimBridgeChip::dataInUUID(), value);
    if (!runUntil([&] { return world.observer->values == expected; })) {
      state.SkipWithError("the values did not arrive");
      return;
    }
    log.added(batch);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_ReceivedValuePath)
    ->ArgsProduct({{1, 64}, {0, 1}})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Memory the log holds per line, for the lines of a real session.
void BM_LogLineMemory(benchmark::State& state) {
  World& world = World::get();
  const auto peripheral = world.connect(244);
  if (!peripheral) {
    state.SkipWithError("the chip did not connect");
    return;
  }
  auto& manager = *world.manager;
  manager.clearLog();
  manager.peripheralDidUpdateValueForCharacteristicError(
      peripheral, World::characteristic(peripheral, "FFF1"), std::nullopt);
  manager.peripheralIsReadyToSendWriteWithoutResponse(peripheral);
  manager.peripheralDidWriteValueForCharacteristicError(
      peripheral, World::characteristic(peripheral, "FFF2"), std::nullopt);
  const auto sample = manager.readLog();
  manager.clearLog();

  constexpr std::size_t kLines = 100000;
  double held = 0, text = 0;
  for (auto _ : state) {
    kly::LogBuffer log;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < kLines; ++i) {
      const auto& line = sample[i % sample.size()];
      log.append(line);
      bytes += line.size();
    }
    held = static_cast<double>(log.capacityBytes()) / kLines;
    text = static_cast<double>(bytes) / kLines;
    benchmark::DoNotOptimize(log);
  }
  state.counters["text_bytes_per_line"] = text;
  state.counters["held_bytes_per_line"] = held;
  state.counters["overhead_bytes_per_line"] = held - text;
}
BENCHMARK(BM_LogLineMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
