#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kly::tool {

// Progress of a transfer, on standard error. On a terminal one line is redrawn in place (bar,
// bytes, percent, rate, time left); otherwise a plain line is printed at every tenth, or at
// every doubling when the size is not known.
class ProgressBar {
 public:
  ProgressBar(bool terminal, std::optional<std::uint64_t> total);

  void update(std::uint64_t done);
  // Draws the last state and ends the line.
  void finish();

 private:
  // The step a plain line is printed at.
  int mark(std::uint64_t done) const;
  void draw(std::uint64_t done);

  bool terminal_;
  std::optional<std::uint64_t> total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_{};
  std::uint64_t lastDone_ = 0;
  int lastMark_ = -1;
  bool finished_ = false;
};

}  // namespace kly::tool
