/*
 * Turns raw bytes into what a program would read in the terminal mode last given to setMode.
 * take() translates each byte, then either appends it to the caller's output or, in canonical
 * mode, passes it to takeCanonical, which edits the held line until something ends it. Until
 * setMode is first called, bytes pass unchanged.
 */
#include "tools/kly/ends/InputDiscipline.h"

#include <termios.h>

namespace kly::tool {

namespace {

constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint8_t kNewline = '\n';

bool isBlank(std::uint8_t c) {
  return c == ' ' || c == '\t';
}

// A control character of the mode: 0 disables it.
bool is(std::uint8_t c, std::uint8_t control) {
  return control != 0 && c == control;
}

}  // namespace

void InputDiscipline::setMode(const SlaveTermios& termios, std::vector<std::uint8_t>& out) {
  mode_ = termios;
  const bool wasCanonical = canonical_;
  canonical_ = (termios.lflag & ICANON) != 0;
  // ISTRIP alone does not make this active, since the kernel strips by itself.
  active_ = canonical_ || (termios.iflag & (INLCR | IGNCR | ICRNL)) != 0;
  if (wasCanonical && !canonical_) {
    release(out);
  }
}

void InputDiscipline::take(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
  if (!active_) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  const std::uint32_t iflag = mode_.iflag;
  for (std::uint8_t c : in) {
    // The kernel strips again; stripping first makes a CR with its eighth bit set a CR here too.
    if (iflag & ISTRIP) {
      c &= 0x7F;
    }
    if (c == kCarriageReturn) {
      // IGNCR is tested first, so it wins over ICRNL. Each byte is translated at most once: with
      // ICRNL and INLCR both set, CR and NL swap.
      if (iflag & IGNCR) {
        continue;
      }
      if (iflag & ICRNL) {
        c = kNewline;
      }
    } else if (c == kNewline && (iflag & INLCR)) {
      c = kCarriageReturn;
    }
    if (canonical_) {
      takeCanonical(c, out);
    } else {
      out.push_back(c);
    }
  }
}

void InputDiscipline::takeCanonical(std::uint8_t c, std::vector<std::uint8_t>& out) {
  if (is(c, mode_.erase)) {
    if (!line_.empty()) {
      line_.pop_back();
    }
    return;
  }
  if (is(c, mode_.wordErase) && (mode_.lflag & IEXTEN)) {
    // Blanks at the end go first, then the word before them: "ab cd  " becomes "ab ".
    while (!line_.empty() && isBlank(line_.back())) {
      line_.pop_back();
    }
    while (!line_.empty() && !isBlank(line_.back())) {
      line_.pop_back();
    }
    return;
  }
  if (is(c, mode_.kill)) {
    line_.clear();
    return;
  }
  if (is(c, mode_.endOfFile)) {
    // On an empty line this appends nothing to `out`.
    release(out);
    return;
  }
  // The byte that ends a line is stored first, so the program reads it as part of the line.
  line_.push_back(c);
  if (c == kNewline || is(c, mode_.endOfLine) || is(c, mode_.endOfLine2) ||
      line_.size() >= kMaxLine) {
    release(out);
  }
}

void InputDiscipline::release(std::vector<std::uint8_t>& out) {
  out.insert(out.end(), line_.begin(), line_.end());
  line_.clear();
}

}  // namespace kly::tool
