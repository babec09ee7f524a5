#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/kly/ends/SlaveTermios.h"

namespace kly::tool {

// The input processing a terminal's line discipline does, for a pseudo-terminal whose slave has
// EXTPROC: the kernel then leaves it to the master (stripping to 7 bits and IUCLC it still does
// itself). Applied to the bytes kly writes to the master, it makes the program's reads what they
// would be on a serial port in the program's mode: CR and NL translated (INLCR, IGNCR, ICRNL)
// and, in canonical mode, whole lines, ended by NL, EOL or EOL2, or by EOF (which is dropped),
// with ERASE, KILL and (with IEXTEN) WERASE applied. Echo, signals and literal-next are not
// done: a port a program reads from a device has no use for them.
class InputDiscipline {
 public:
  // The longest line held; a longer one is handed over as it is rather than cut, so no byte is
  // lost (a terminal would drop what follows).
  static constexpr std::size_t kMaxLine = 4095;

  // Takes the program's mode. Leaving canonical mode hands over the line held, as a terminal
  // makes its pending input readable.
  void setMode(const SlaveTermios& termios, std::vector<std::uint8_t>& out);
  // Whether bytes pass unchanged: no translation, no line being held.
  bool passesThrough() const { return !active_ && line_.empty(); }
  // Processes `in`; what the program may read now is appended to `out`.
  void take(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);
  // Bytes of an unfinished line, held until it ends.
  std::size_t held() const { return line_.size(); }

 private:
  void takeCanonical(std::uint8_t c, std::vector<std::uint8_t>& out);
  void release(std::vector<std::uint8_t>& out);

  SlaveTermios mode_;
  bool active_ = false;
  bool canonical_ = false;
  std::vector<std::uint8_t> line_;
};

}  // namespace kly::tool
