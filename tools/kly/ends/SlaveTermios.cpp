// termios2 lives in the kernel's headers, which cannot meet the C library's <termios.h>: this
// file includes only the former.
#include "tools/kly/ends/SlaveTermios.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kly::tool {

namespace {

bool get(int fd, termios2& t) {
  return ::ioctl(fd, TCGETS2, &t) == 0;
}

}  // namespace

std::optional<SlaveTermios> readSlaveTermios(int fd) {
  termios2 t{};
  if (!get(fd, t)) {
    return std::nullopt;
  }
  return SlaveTermios{t.c_cflag, t.c_lflag, t.c_ispeed, t.c_ospeed};
}

bool ensureExtproc(int fd) {
  termios2 t{};
  if (!get(fd, t)) {
    return false;
  }
  if (t.c_lflag & EXTPROC) {
    return true;
  }
  t.c_lflag |= EXTPROC;
  return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace kly::tool
