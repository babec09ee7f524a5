#pragma once

#include <cstdint>
#include <optional>

namespace kly::tool {

// The flags and speeds of a terminal as the kernel holds them (struct termios2), so that speeds
// without a B constant are read exactly.
struct SlaveTermios {
  std::uint32_t cflag = 0;
  std::uint32_t lflag = 0;
  std::uint32_t inputSpeed = 0;
  std::uint32_t outputSpeed = 0;
};

// Reads the termios of the terminal open as `fd`; empty when the kernel refuses.
std::optional<SlaveTermios> readSlaveTermios(int fd);
// Sets EXTPROC in its local flags unless it is set, changing nothing else (speeds included);
// false when the kernel refuses.
bool ensureExtproc(int fd);

}  // namespace kly::tool
