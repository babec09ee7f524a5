// `kly send` as a process, at growing sizes, on a simulated link that takes and confirms every
// write at once: CPU seconds per MiB and peak resident memory. Both stay flat when nothing in
// the tool grows with the transfer (no copy of the file or the log, no record of the writes).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

// A file of `size` bytes that are not a short repeating pattern, made once per size.
std::string testFile(std::int64_t size) {
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("kly_bench_send_" + std::to_string(::getpid()) + "_" + std::to_string(size) + ".bin"))
          .string();
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(static_cast<std::size_t>(kMiB));
  std::uint32_t state = 12345;
  for (std::int64_t done = 0; done < size;) {
    for (auto& byte : block) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<char>(state >> 16);
    }
    const auto n = std::min<std::int64_t>(size - done, kMiB);
    out.write(block.data(), n);
    done += n;
  }
  return path;
}

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;
  long peakKb = 0;
};

// One `kly send` of the file, its resources as the kernel counted them.
Run sendOnce(const std::string& file) {
  std::vector<std::string> argv = {KLY_BINARY, "--mtu", "103",  "--ideal-link", "--sink",
                                   "send",     file,    "--to", "BX726-A"};
  std::vector<char*> pointers;
  for (auto& argument : argv) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, KLY_BINARY, &actions, nullptr, pointers.data(), environ) != 0) {
    throw std::runtime_error("cannot start " KLY_BINARY);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("kly send failed");
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakKb = usage.ru_maxrss;
  return run;
}

// Each size once per iteration, so the ratios come from one run on one machine state.
void BM_KlySendSizes(benchmark::State& state) {
  const std::vector<std::int64_t> sizes = {64 * kKiB, kMiB, 4 * kMiB, 16 * kMiB, 64 * kMiB};
  std::map<std::int64_t, std::string> files;
  for (const auto size : sizes) {
    files[size] = testFile(size);
  }
  std::map<std::int64_t, Run> runs;
  for (auto _ : state) {
    double total = 0;
    for (const auto size : sizes) {
      runs[size] = sendOnce(files[size]);
      total += runs[size].seconds;
    }
    state.SetIterationTime(total);
  }
  for (const auto& [size, path] : files) {
    std::remove(path.c_str());
  }
  double cpuMin = 1e9, cpuMax = 0;
  long rssMin = 1L << 40, rssMax = 0;
  for (const auto size : sizes) {
    const Run& run = runs[size];
    const std::string name =
        size < kMiB ? std::to_string(size / kKiB) + "KiB" : std::to_string(size / kMiB) + "MiB";
    state.counters["rss_kB_" + name] = static_cast<double>(run.peakKb);
    if (size < kMiB) {
      continue;  // the start of the process outweighs the bytes
    }
    // Per MiB of the transfer alone: the start, connection and set-up, which a 64 KiB run is
    // nearly all of, taken off.
    const Run& start = runs[64 * kKiB];
    const double perMiB = (run.cpuSeconds - start.cpuSeconds) /
                          (static_cast<double>(size - 64 * kKiB) / static_cast<double>(kMiB));
    state.counters["cpu_s_per_MiB_" + name] = perMiB;
    cpuMin = std::min(cpuMin, perMiB);
    cpuMax = std::max(cpuMax, perMiB);
    rssMin = std::min(rssMin, run.peakKb);
    rssMax = std::max(rssMax, run.peakKb);
  }
  state.counters["cpu_per_MiB_max_over_min"] = cpuMax / cpuMin;
  state.counters["rss_max_over_min"] = static_cast<double>(rssMax) / static_cast<double>(rssMin);
  state.counters["rss_64MiB_over_64KiB"] =
      static_cast<double>(runs[64 * kMiB].peakKb) / static_cast<double>(runs[64 * kKiB].peakKb);
}
BENCHMARK(BM_KlySendSizes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
