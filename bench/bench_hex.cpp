#include <benchmark/benchmark.h>
#include <malloc.h>

#include <random>

#include "KLYBLELibrary/ByteUtils.h"

// Hex conversions of 64 MiB of data; bytes per second count the data side (64 MiB) in both
// directions.
//
// Each call returns a fresh 64 or 128 MiB buffer. "FreshPages" runs with the allocator's
// defaults: such buffers are new mappings every call, so the time includes the kernel
// faulting in and zeroing every page. "ReusedHeap" keeps freed memory in the heap, as a process
// that converts repeatedly would, so the time is the conversion itself.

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
  for (auto _ : state) {
    std::string text = kly::ByteUtils::convertDataToHexStr(data);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void decode(benchmark::State& state) {
  const std::string text = kly::ByteUtils::convertDataToHexStr(randomData());
  for (auto _ : state) {
    auto data = kly::ByteUtils::convertHexStrToData(text);
    benchmark::DoNotOptimize(data->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() / 2));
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

BENCHMARK(BM_convertDataToHexStr_FreshPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convertHexStrToData_FreshPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convertDataToHexStr_ReusedHeap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convertHexStrToData_ReusedHeap)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
