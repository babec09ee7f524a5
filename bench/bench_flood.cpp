// A flood of one million notifications on FFF1 through the manager, in real time, with the
// observer attached and every value logged: values per second, and the process's memory with
// the manager's log capped and without a cap.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>

#include "KLYBLELibrary/KLYBLEManager.h"
#include "platform/bluetooth/sim/SimBridgeChip.h"
#include "platform/bluetooth/sim/SimRadio.h"
#include "platform/foundation/RunLoop.h"

namespace {

using kly::KLYBLEManager;
using platform::ByteData;
using platform::SimBridgeChip;

// Should stay an even multiple of kBatch: the half-way memory reading needs the running count to
// land exactly on 500000, which is 500 batches.
constexpr std::uint64_t kNotifications = 1000000;
constexpr std::size_t kBatch = 1000;  // notifications posted before the loop runs
constexpr std::size_t kLogCap = 10000;
constexpr std::size_t kMtu = 247;

// The second field of statm is the resident set in pages, so 25600 pages of 4096 bytes give about
// 104.9 MB. If the file can't be read, the result is 0.
double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Checks order as well as count: the value arriving after n others must carry the number n in its
// first eight bytes, low byte first.
class CountingObserver final : public kly::BLEAssistDelegate {
 public:
  std::uint64_t values = 0;
  std::uint64_t wrong = 0;
  void BLEManagerUpdateValueForCharacteristic(
      const std::shared_ptr<platform::CBPeripheral>&,
      const std::shared_ptr<platform::CBCharacteristic>& characteristic,
      const std::optional<platform::NSError>&) override {
    const auto& value = characteristic->value();
    std::uint64_t number = 0;
    // Bytes E8 03 followed by zeros give 0xE8 + (0x03 << 8) = 1000. A missing value reads as 0 and
    // a short one as if padded with zeros.
    for (std::size_t i = 0; value && i < 8 && i < value->size(); ++i) {
      number |= std::uint64_t{(*value)[i]} << (8 * i);
    }
    // Compared before the increment, as numbering starts at 0. After one gap the count lags
    // behind, so each later value in sequence is counted wrong too.
    wrong += number == values ? 0 : 1;
    ++values;
  }
};

// One manager per process on the system clock, connected to one chip.
struct World {
  std::shared_ptr<platform::SimRadio> radio = std::make_shared<platform::SimRadio>();
  std::shared_ptr<SimBridgeChip> chip = std::make_shared<SimBridgeChip>("BX726-flood");
  std::shared_ptr<KLYBLEManager> manager;
  std::shared_ptr<platform::CBPeripheral> peripheral;

  // The radio has its chip and is the default backend before the manager is first asked for.
  World() {
    chip->setMTU(kMtu);
    radio->addPeripheral(chip);
    platform::setDefaultBackend(radio);
    manager = KLYBLEManager::getInstance();
    auto& loop = platform::RunLoop::main();
    loop.runUntil([&] { return manager->centralManager()->isScanning(); }, platform::seconds(5));
    peripheral = manager->retrievePeripheralsWithIdentifiers({chip->identifier()}).at(0);
    manager->connect(peripheral);
    // Both characteristics must be notifying before the flood starts, as its values go out as
    // notifications.
    loop.runUntil(
        [&] {
          return manager->peripheral() == peripheral && manager->waitResponse() &&
                 chip->isNotifying(SimBridgeChip::dataInUUID()) &&
                 chip->isNotifying(SimBridgeChip::controlUUID());
        },
        platform::seconds(5));
    loop.runFor(platform::seconds(0.2));
  }

  // Built on the first call and shared by both runs, so the second reuses the connection.
  static World& get() {
    static World world;
    return world;
  }
};

// Arg 1: the log capped at kLogCap lines; 0: no cap, as the manager starts.
void BM_Flood(benchmark::State& state) {
  World& world = World::get();
  const bool capped = state.range(0) == 1;
  auto& manager = *world.manager;
  auto& loop = platform::RunLoop::main();
  // The 3 bytes taken off the MTU are the ATT notification header, leaving 244 for the value.
  ByteData value(kMtu - 3, 0x41);

  double perSecond = 0;
  double start = 0;
  double half = 0;
  double end = 0;
  double held = 0;
  std::uint64_t lost = 0;
  for (auto _ : state) {
    // Clearing and capping come before the starting memory is read, so lines from an earlier run
    // are not held during this one.
    manager.clearLog();
    manager.logBuffer().setMaxLines(capped ? std::optional(kLogCap) : std::nullopt);
    auto observer = std::make_shared<CountingObserver>();
    manager.setDelegate(observer);
    start = residentMegabytes();
    const auto began = std::chrono::steady_clock::now();
    for (std::uint64_t sent = 0; sent < kNotifications;) {
      for (std::size_t k = 0; k < kBatch; ++k, ++sent) {
        for (std::size_t i = 0; i < 8; ++i) {
          value[i] = static_cast<std::uint8_t>(sent >> (8 * i));
        }
        world.chip->notify(SimBridgeChip::dataInUUID(), value);
      }
      // Draining after each batch keeps at most 1000 undelivered notifications when all arrive, so
      // a growing queue does not blur the memory figures.
      loop.runUntil([&] { return observer->values == sent; }, platform::seconds(10));
      if (sent == kNotifications / 2) {
        half = residentMegabytes();
      }
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Read after the clock stops but before the log is cleared, so the growth includes what the
    // log holds.
    end = residentMegabytes();
    held = static_cast<double>(manager.logBuffer().capacityBytes()) / 1e6;
    perSecond = static_cast<double>(observer->values) / elapsed;
    lost = kNotifications - observer->values + observer->wrong;
    state.SetIterationTime(elapsed);
  }
  manager.clearLog();
  manager.logBuffer().setMaxLines(std::nullopt);
  state.counters["values_per_s"] = perSecond;
  state.counters["lost_or_wrong"] = static_cast<double>(lost);
  state.counters["log_held_MB"] = held;
  state.counters["rss_growth_MB"] = end - start;
  state.counters["rss_growth_2nd_half_MB"] = end - half;
  state.SetItemsProcessed(static_cast<std::int64_t>(kNotifications) * state.iterations());
}
// The capped run goes first, so its memory readings are not affected by the uncapped log.
BENCHMARK(BM_Flood)->Arg(1)->Arg(0)->ArgName("capped")->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
