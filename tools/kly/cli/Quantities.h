#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kly::tool {

// "512 B", "64.0 KiB", "1.50 MiB"
std::string formatBytes(std::uint64_t bytes);
// Bytes per second, as formatBytes with "/s".
std::string formatRate(double bytesPerSecond);
// "0.84 s", "12.3 s", "2:05"
std::string formatSeconds(double seconds);
double secondsOf(std::chrono::steady_clock::duration d);

}  // namespace kly::tool
