/*
 * Turns byte counts, rates and durations into short text for people. Sizes and rates share one
 * scaling by 1024, and the number of decimals shrinks as the value grows.
 */
#include "tools/kly/cli/Quantities.h"

#include <cmath>
#include <cstdio>

namespace kly::tool {

namespace {

std::string printed(const char* format, double value, const char* unit) {
  char text[48];
  std::snprintf(text, sizeof text, format, value, unit);
  return text;
}

std::string scaled(double value, const char* suffix) {
  static constexpr const char* units[] = {"B", "KiB", "MiB", "GiB"};
  std::size_t unit = 0;
  // Scaling ends at the last unit: 1536 becomes 1.50 KiB, but 2048 GiB stays 2048.0 GiB.
  while (value >= 1024.0 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  const std::string name = std::string(units[unit]) + suffix;
  if (unit == 0) {
    return printed("%.0f %s", value, name.c_str());
  }
  return printed(value < 10.0 ? "%.2f %s" : "%.1f %s", value, name.c_str());
}

}  // namespace

std::string formatBytes(std::uint64_t bytes) {
  return scaled(static_cast<double>(bytes), "");
}

std::string formatRate(double bytesPerSecond) {
  return scaled(std::isfinite(bytesPerSecond) ? bytesPerSecond : 0.0, "/s");
}

std::string formatSeconds(double seconds) {
  // A negative value is how ProgressBar passes an unknown time left.
  if (!std::isfinite(seconds) || seconds < 0) {
    return "--";
  }
  if (seconds < 60) {
    return printed(seconds < 10 ? "%.2f %s" : "%.1f %s", seconds, "s");
  }
  // The fraction is dropped and minutes run on past 59: 125.9 gives 2:05, 3600 gives 60:00.
  const auto whole = static_cast<long long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

double secondsOf(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace kly::tool
