#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace kly::tool {

// Progress of a transfer of a known size. On a terminal one line is redrawn in place (bar,
// bytes, percent, rate, time left); otherwise a plain line is printed at every tenth.
class ProgressBar {
 public:
  ProgressBar(std::FILE* out, bool terminal, std::uint64_t total);

  void update(std::uint64_t done);
  // Draws the last state and ends the line.
  void finish();

 private:
  void draw(std::uint64_t done);

  std::FILE* out_;
  bool terminal_;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_{};
  std::uint64_t lastDone_ = 0;
  int lastTenth_ = -1;
  bool finished_ = false;
};

}  // namespace kly::tool
