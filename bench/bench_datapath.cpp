// The manager's data path on the simulated radio, in real time: the acknowledged write
// protocol against its own floor, received values per second, and log memory per line.

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <memory>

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

  std::shared_ptr<platform::CBPeripheral> connect(std::size_t limit) {
    auto& loop = platform::RunLoop::main();
    loop.runUntil([&] { return manager->centralManager()->isScanning() || manager->peripheral(); },
                  platform::seconds(5));
    auto peripheral =
        manager->retrievePeripheralsWithIdentifiers({chips.at(limit)->identifier()}).at(0);
    if (manager->peripheral() != peripheral) {
      manager->connect(peripheral);
    }
    loop.runUntil(
        [&] {
          if (manager->peripheral() != peripheral || !manager->waitResponse() ||
              manager->writeWithoutMaxLen() != static_cast<std::int64_t>(limit)) {
            return false;
          }
          const auto control = characteristic(peripheral, "FFF3");
          return control != nullptr && control->isNotifying();
        },
        platform::seconds(5));
    return peripheral;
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
double protocolFloorSeconds(std::size_t length, std::int64_t limit) {
  const bool longPause = limit > 100;
  const double pause = longPause ? 0.015 : 0.001;
  const std::int64_t threshold = limit >= 100 ? 600 : 2400;
  const std::size_t chunks = (length + static_cast<std::size_t>(limit) - 1) / limit;
  std::size_t sleeps = 1;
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
  return static_cast<double>(sleeps) * pause;
}

void BM_AcknowledgedWrite(benchmark::State& state) {
  World& world = World::get();
  const auto limit = static_cast<std::size_t>(state.range(0));
  const auto peripheral = world.connect(limit);
  const auto fff2 = World::characteristic(peripheral, "FFF2");
  const ByteData data(std::size_t{256} * 1024, 0x5A);
  const std::size_t chunks = (data.size() + limit - 1) / limit;
  const double floor = protocolFloorSeconds(data.size(), static_cast<std::int64_t>(limit));
  auto& loop = platform::RunLoop::main();
  auto& manager = *world.manager;

  double ratio = 0, workerCpu = 0, mainCpu = 0;
  for (auto _ : state) {
    manager.setWriteCount(0);
    manager.setCanSendWrite(false);
    loop.runUntil([&] { return manager.waitResponse(); }, platform::seconds(5));
    manager.clearLog();

    std::atomic<std::size_t> done{0};
    double workerStart = 0, workerEnd = 0;
    const double mainStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    manager.writeData(data, peripheral, fff2, [&](std::int64_t) {
      const std::size_t n = done.load() + 1;
      if (n == 1)
        workerStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      if (n == chunks) {
        workerEnd = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        loop.post([] {});  // wakes the loop to see the end
      }
      done.store(n);
    });
    loop.runUntil([&] { return done.load() == chunks; });
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    ratio += elapsed / floor;
    workerCpu += (workerEnd - workerStart) / static_cast<double>(chunks - 1);
    mainCpu += (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainStart) / static_cast<double>(chunks);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_s"] = floor;
  state.counters["ratio_to_floor"] = ratio / n;
  state.counters["chunks"] = static_cast<double>(chunks);
  state.counters["worker_cpu_us_per_chunk"] = workerCpu / n * 1e6;
  state.counters["main_cpu_us_per_chunk"] = mainCpu / n * 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(data.size()) * state.iterations());
}
BENCHMARK(BM_AcknowledgedWrite)
    ->Arg(244)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// One received value as the main loop handles it: log line, status check, observer call.
void BM_ReceivedValue(benchmark::State& state) {
  World& world = World::get();
  const auto peripheral = world.connect(244);
  const bool status = state.range(0) == 1;
  const auto channel = World::characteristic(peripheral, status ? "FFF3" : "FFF1");
  // A 0x88 packet reporting the send buffer full, or a full-size data packet.
  const ByteData value =
      status ? ByteData{0x88, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04} : ByteData(244, 0x41);
  auto chip = world.chips.at(244);
  const std::size_t seen = world.observer->values;
  chip->notify(status ? SimBridgeChip::controlUUID() : SimBridgeChip::dataInUUID(), value);
  platform::RunLoop::main().runUntil([&] { return world.observer->values > seen; },
                                     platform::seconds(5));
  auto& manager = *world.manager;
  manager.clearLog();
  std::size_t sinceClear = 0;
  for (auto _ : state) {
    manager.peripheralDidUpdateValueForCharacteristicError(peripheral, channel, std::nullopt);
    if (++sinceClear == 65536) {
      manager.clearLog();
      sinceClear = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
  manager.clearLog();
}
BENCHMARK(BM_ReceivedValue)->Arg(0)->Arg(1)->Repetitions(3);

// Memory the log holds per line, for the lines of a real session.
void BM_LogLineMemory(benchmark::State& state) {
  World& world = World::get();
  const auto peripheral = world.connect(244);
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
