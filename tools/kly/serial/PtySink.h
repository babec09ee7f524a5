#pragma once

#include <vector>

#include "tools/kly/ends/InputDiscipline.h"
#include "tools/kly/stream/FdSink.h"

namespace kly::tool {

// What comes back from the chip, written to the pseudo-terminal as the program's input after the
// input processing its mode asks for (InputDiscipline), which the kernel leaves to kly while
// the slave has EXTPROC. Main loop only, except what FdSink allows.
class PtySink final : public ByteSink {
 public:
  explicit PtySink(FdSink& output) : output_(output) {}

  // The program's mode, from the slave's termios; called at the start and on every change.
  void setMode(const SlaveTermios& termios);

  void write(std::span<const std::uint8_t> bytes) override;
  std::size_t backlog() const override { return output_.backlog(); }
  std::size_t limit() const override { return output_.limit(); }
  void setWake(std::function<void()> wake) override { output_.setWake(std::move(wake)); }
  void check() const override { output_.check(); }

 private:
  FdSink& output_;
  InputDiscipline discipline_;
  std::vector<std::uint8_t> ready_;
};

}  // namespace kly::tool
