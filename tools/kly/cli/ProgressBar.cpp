/*
 * Reports how far a transfer got, redrawing on a terminal and printing separate lines elsewhere.
 * update() stores the count and decides whether output is due: by elapsed time on a terminal, by a
 * change of mark() otherwise. draw() builds the text from the count and the average rate since
 * construction. finish() draws the last stored count, which update() may have skipped.
 */
#include "tools/kly/cli/ProgressBar.h"

#include <algorithm>
#include <bit>
#include <string>

#include "tools/kly/cli/Output.h"
#include "tools/kly/cli/Quantities.h"

namespace kly::tool {

namespace {

constexpr int barWidth = 30;
constexpr auto redrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(bool terminal, std::optional<std::uint64_t> total)
    : terminal_(terminal), total_(total), start_(std::chrono::steady_clock::now()) {}

int ProgressBar::mark(std::uint64_t done) const {
  // With a total the mark runs from 0 to 10: 250 of 1000 bytes gives 2. Without one, 3 KiB gives 2
  // and 4 KiB gives 3.
  if (total_) {
    return *total_ == 0 ? 10
                        : static_cast<int>(std::min<std::uint64_t>(done, *total_) * 10 / *total_);
  }
  return static_cast<int>(std::bit_width(done / 1024));
}

void ProgressBar::update(std::uint64_t done) {
  lastDone_ = done;
  if (terminal_) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < redrawInterval) {
      return;
    }
    lastDraw_ = now;
    draw(done);
  } else if (const int m = mark(done); m != lastMark_) {
    lastMark_ = m;
    draw(done);
  }
}

void ProgressBar::finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  if (terminal_) {
    draw(lastDone_);
    writeErr("\n");
  } else if (lastMark_ != mark(lastDone_)) {
    draw(lastDone_);
  }
}

void ProgressBar::draw(std::uint64_t done) {
  const double elapsed = secondsOf(std::chrono::steady_clock::now() - start_);
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
  std::string numbers = formatBytes(done);
  double fraction = 0;
  if (total_) {
    fraction = *total_ == 0
                   ? 1.0
                   : static_cast<double>(std::min(done, *total_)) / static_cast<double>(*total_);
    // The -1 for a rate of zero makes formatSeconds() print "--".
    const double left =
        rate > 0 ? static_cast<double>(*total_ - std::min(done, *total_)) / rate : -1.0;
    numbers += " / " + formatBytes(*total_) + "  " +
               std::to_string(static_cast<int>(fraction * 100)) + "%  " + formatRate(rate) + "  " +
               formatSeconds(left) + " left";
  } else {
    numbers += "  " + formatRate(rate);
  }
  if (terminal_ && total_) {
    // The fraction stays within 0 and 1, so the count subtracted below never exceeds barWidth; one
    // half fills 15 places.
    const int filled = static_cast<int>(fraction * barWidth);
    std::string bar(filled, '#');
    bar.append(barWidth - filled, '-');
    writeErrLine("\r\x1b[2K[" + bar + "] " + numbers);
  } else if (terminal_) {
    writeErrLine("\r\x1b[2K" + numbers);
  } else {
    writeErrLine("progress: " + numbers + "\n");
  }
}

}  // namespace kly::tool
