#pragma once

#include <cstdint>
#include <optional>

namespace kly::tool {

// The flags, speeds and editing characters of a terminal as the kernel holds them (struct
// termios2), so that speeds without a B constant are read exactly.
struct SlaveTermios {
  std::uint32_t cflag = 0;
  std::uint32_t lflag = 0;
  std::uint32_t inputSpeed = 0;
  std::uint32_t outputSpeed = 0;
  std::uint32_t iflag = 0;
  // The line-editing characters; 0 disables one.
  std::uint8_t erase = 0, kill = 0, wordErase = 0, endOfFile = 0, endOfLine = 0, endOfLine2 = 0;
};

// Reads the termios of the terminal open as `fd`; empty when the kernel refuses.
std::optional<SlaveTermios> readSlaveTermios(int fd);
// Sets EXTPROC in its local flags unless it is set, changing nothing else (speeds included);
// false when the kernel refuses.
bool ensureExtproc(int fd);
// Sets the control flags to `cflag` (its speed bits aside) and both speeds to `speed`, exactly,
// leaving every other setting as it is; false when the kernel refuses.
bool setSlaveLine(int fd, std::uint32_t cflag, std::uint32_t speed);

}  // namespace kly::tool
