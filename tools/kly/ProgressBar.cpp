/*
 * Prints the progress of a transfer to a stream that the caller supplies and keeps open. update()
 * stores the count and decides whether to draw, by elapsed time on a terminal and by tenths
 * elsewhere. finish() comes last and shows a final state that this thinning held back. The rate is
 * an average since construction, not a momentary speed.
 */
#include "tools/kly/ProgressBar.h"

#include <string>

#include "tools/kly/Quantities.h"

namespace kly::tool {

namespace {

constexpr int barWidth = 30;
constexpr auto redrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::FILE* out, bool terminal, std::uint64_t total)
    : out_(out), terminal_(terminal), total_(total), start_(std::chrono::steady_clock::now()) {}

void ProgressBar::update(std::uint64_t done) {
  lastDone_ = done;
  // An empty transfer counts as complete, tenth 10; otherwise 250 of 1000 gives 2. As lastTenth_
  // starts at -1, the first plain line appears even at tenth 0.
  const int tenth = total_ == 0 ? 10 : static_cast<int>(done * 10 / total_);
  if (terminal_) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < redrawInterval) {
      return;
    }
    lastDraw_ = now;
    draw(done);
  } else if (tenth != lastTenth_) {
    lastTenth_ = tenth;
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
    std::fputc('\n', out_);
  } else if (lastTenth_ != (total_ == 0 ? 10 : static_cast<int>(lastDone_ * 10 / total_))) {
    // Reached when update() was never called, since lastTenth_ is then still -1.
    draw(lastDone_);
  }
  std::fflush(out_);
}

void ProgressBar::draw(std::uint64_t done) {
  const double elapsed = secondsOf(std::chrono::steady_clock::now() - start_);
  const double fraction =
      total_ == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
  // -1 marks that no estimate exists while the rate is zero.
  const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : -1.0;
  const std::string numbers = formatBytes(done) + " / " + formatBytes(total_) + "  " +
                              std::to_string(static_cast<int>(fraction * 100)) + "%  " +
                              formatRate(rate) + "  " + formatSeconds(left) + " left";
  if (terminal_) {
    const int filled = static_cast<int>(fraction * barWidth);
    // Rounded down: 45% of 30 is 13.5, so 13 marks and 17 dashes.
    std::string bar(filled, '#');
    bar.append(barWidth - filled, '-');
    std::fprintf(out_, "\r\x1b[2K[%s] %s", bar.c_str(), numbers.c_str());
  } else {
    std::fprintf(out_, "progress: %s\n", numbers.c_str());
  }
  std::fflush(out_);
}

}  // namespace kly::tool
