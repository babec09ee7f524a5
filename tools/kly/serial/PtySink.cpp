/*
 * Filters bytes through the input discipline into a reused buffer, or hands them straight to the
 * output when the mode needs no processing.
 */
#include "tools/kly/serial/PtySink.h"

namespace kly::tool {

void PtySink::setMode(const SlaveTermios& termios) {
  ready_.clear();
  discipline_.setMode(termios, ready_);
  output_.write(ready_);
}

void PtySink::write(std::span<const std::uint8_t> bytes) {
  if (discipline_.passesThrough()) {
    output_.write(bytes);
    return;
  }
  ready_.clear();
  discipline_.take(bytes, ready_);
  output_.write(ready_);
}

}  // namespace kly::tool
