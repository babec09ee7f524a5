#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KLYBLELibrary/ByteUtils.h"
#include "KLYBLELibrary/HexCodec.h"

// Hex conversions of 64 MiB of data, against memcpy of the output's size in the same run.
//
// "CallerMemory" converts into buffers made and touched once, with each of the CPU's paths
// (first argument: 0 scalar, 1 SSSE3, 2 AVX2), and before each conversion copies as many bytes
// as it writes with memcpy: ratio_to_memcpy is the conversion's output bandwidth over memcpy's.
// Decoding reads digits alone (second argument 0) or digits with a blank after every pair (1);
// each path's figure is compared with the scalar path's on the same text.
//
// The allocating forms return a fresh 64 or 128 MiB buffer each call. "FreshPages" runs with
// the allocator's defaults: such buffers are new mappings every call, so the time includes the
// kernel faulting in and zeroing every page. "ReusedHeap" keeps freed memory in the heap, as a
// process that converts repeatedly would, so the time is the conversion itself.

namespace {

constexpr std::size_t kDataSize = 64 << 20;

const platform::ByteData& randomData() {
  static const platform::ByteData data = [] {
    platform::ByteData bytes(kDataSize);
    std::mt19937 random(7);
    for (auto& b : bytes)
      b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return data;
}

const std::string& randomText() {
  static const std::string text = kly::ByteUtils::convertDataToHexStr(randomData());
  return text;
}

// The same digits as people write them, a blank after every pair ("0a 1b 2c"): read two
// characters at a time, every third group starts with a blank.
const std::string& spacedText() {
  static const std::string text = [] {
    const std::string& digits = randomText();
    std::string spaced;
    spaced.reserve(digits.size() / 2 * 3);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      spaced.append(digits, i, 2);
      spaced.push_back(' ');
    }
    return spaced;
  }();
  return text;
}

double secondsOf(const auto& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `convert` (writing `outputSize` bytes) once per iteration, after a memcpy of as many.
void againstMemcpy(benchmark::State& state, std::size_t outputSize, const auto& convert) {
  std::vector<char> from(outputSize, 1);
  std::vector<char> to(outputSize, 2);
  double copying = 0;
  double converting = 0;
  for (auto _ : state) {
    copying += secondsOf([&] { std::memcpy(to.data(), from.data(), outputSize); });
    benchmark::DoNotOptimize(to.data());
    const double seconds = secondsOf(convert);
    converting += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["ratio_to_memcpy"] = copying / converting;
  // In the same units as bytes_per_second.
  state.counters["memcpy_bytes_per_second"] = benchmark::Counter(
      static_cast<double>(outputSize) * static_cast<double>(state.iterations()) / copying,
      benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outputSize));
}

kly::hex::Path pathOf(const benchmark::State& state) {
  return static_cast<kly::hex::Path>(state.range(0));
}

bool skipUnavailable(benchmark::State& state) {
  const auto& paths = kly::hex::availablePaths();
  if (std::find(paths.begin(), paths.end(), pathOf(state)) == paths.end()) {
    state.SkipWithError("this CPU lacks the instructions");
    return true;
  }
  return false;
}

void BM_encode_CallerMemory(benchmark::State& state) {
  if (skipUnavailable(state))
    return;
  const auto& data = randomData();
  std::vector<char> text(2 * data.size(), 0);
  againstMemcpy(state, text.size(), [&] {
    kly::hex::encode(pathOf(state), data.data(), data.size(), text.data());
    benchmark::DoNotOptimize(text.data());
  });
}

void BM_decode_CallerMemory(benchmark::State& state) {
  if (skipUnavailable(state))
    return;
  const std::string& text = state.range(1) == 0 ? randomText() : spacedText();
  std::vector<std::uint8_t> data(text.size() / 2, 0);
  againstMemcpy(state, data.size(), [&] {
    kly::hex::decodeGroups(pathOf(state), text.data(), data.size(), data.data());
    benchmark::DoNotOptimize(data.data());
  });
}

// Big blocks come from the heap and stay there once freed, for the life of the object.
class ReusedHeap {
 public:
  ReusedHeap() {
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  ~ReusedHeap() {
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    malloc_trim(0);
  }
  ReusedHeap(const ReusedHeap&) = delete;
  ReusedHeap& operator=(const ReusedHeap&) = delete;
};

void encode(benchmark::State& state) {
  const auto& data = randomData();
  againstMemcpy(state, 2 * data.size(), [&] {
    std::string text = kly::ByteUtils::convertDataToHexStr(data);
    benchmark::DoNotOptimize(text.data());
  });
}

void decode(benchmark::State& state) {
  const std::string& text = randomText();
  againstMemcpy(state, text.size() / 2, [&] {
    auto data = kly::ByteUtils::convertHexStrToData(text);
    benchmark::DoNotOptimize(data->data());
  });
}

void BM_convertDataToHexStr_FreshPages(benchmark::State& state) {
  encode(state);
}

void BM_convertHexStrToData_FreshPages(benchmark::State& state) {
  decode(state);
}

void BM_convertDataToHexStr_ReusedHeap(benchmark::State& state) {
  const ReusedHeap heap;
  encode(state);
}

void BM_convertHexStrToData_ReusedHeap(benchmark::State& state) {
  const ReusedHeap heap;
  decode(state);
}

}  // namespace

BENCHMARK(BM_encode_CallerMemory)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_decode_CallerMemory)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_convertDataToHexStr_FreshPages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_convertHexStrToData_FreshPages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_convertDataToHexStr_ReusedHeap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_convertHexStrToData_ReusedHeap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
