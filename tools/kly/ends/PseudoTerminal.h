#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/FileDescriptor.h"
#include "tools/kly/ends/TerminalSettings.h"

namespace kly::tool {

// A pseudo-terminal pair standing in for a serial port: programs open the slave's path, kly
// works the master. The slave is in raw mode and kept open here, so a program may open and
// close it as often as it likes. The master is in packet mode and the slave has EXTPROC, so each
// tcsetattr on the slave (stty, a program setting its baud rate) reaches the master as a
// TIOCPKT_IOCTL packet; after each, EXTPROC is set again, since a program's own tcsetattr may
// clear it. The master is non-blocking.
class PseudoTerminal {
 public:
  // What one read of the master gave.
  struct Packet {
    enum class Kind {
      none,      // nothing to read now
      data,      // bytes the program wrote, in `size` bytes at the start of the buffer
      settings,  // the program changed the slave's termios
      closed,    // the pair is gone
    };
    Kind kind = Kind::none;
    std::size_t size = 0;
  };

  // Opens the pair; throws std::system_error when the system refuses.
  PseudoTerminal();

  // The slave's path, /dev/pts/N.
  const std::string& path() const { return path_; }
  int masterFd() const { return master_.get(); }

  // Whether the kernel lets the slave hold data bits other than 8 and parity; some force 8 data
  // bits without parity on a pseudo-terminal.
  bool holdsDataBitsAndParity() const { return holdsDataBitsAndParity_; }

  // Reads at most `buffer.size()` bytes of what the program wrote, or a settings change.
  Packet read(std::span<std::uint8_t> buffer);
  // Writes to the program; returns how many bytes the slave's input queue took (0 when full).
  std::size_t write(std::span<const std::uint8_t> data);
  // The settings on the slave now; sets EXTPROC again if a program cleared it.
  std::optional<TerminalSettings> settings();

  // Closes the master: the program sees a hang-up.
  void close();

 private:
  platform::FileDescriptor master_;
  platform::FileDescriptor slave_;
  std::string path_;
  bool holdsDataBitsAndParity_ = false;
};

}  // namespace kly::tool
