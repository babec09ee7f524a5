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

struct NamedSpeed {
  std::uint32_t speed;
  unsigned constant;
};

// The speeds with a B constant: programs that read a terminal through the C library's termios
// (stty among them) know a speed only by its constant.
constexpr NamedSpeed kNamedSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}};

// The speed bits for `speed`: its B constant, or BOTHER with the number in the speed fields.
unsigned speedBits(std::uint32_t speed) {
  if (speed == 0) {
    return B0;
  }
  for (const auto& named : kNamedSpeeds) {
    if (named.speed == speed) {
      return named.constant;
    }
  }
  return BOTHER;
}

}  // namespace

std::optional<SlaveTermios> readSlaveTermios(int fd) {
  termios2 t{};
  if (!get(fd, t)) {
    return std::nullopt;
  }
  SlaveTermios read{t.c_cflag, t.c_lflag, t.c_ispeed, t.c_ospeed, t.c_iflag};
  read.erase = t.c_cc[VERASE];
  read.kill = t.c_cc[VKILL];
  read.wordErase = t.c_cc[VWERASE];
  read.endOfFile = t.c_cc[VEOF];
  read.endOfLine = t.c_cc[VEOL];
  read.endOfLine2 = t.c_cc[VEOL2];
  return read;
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

bool setSlaveLine(int fd, std::uint32_t cflag, std::uint32_t speed) {
  termios2 t{};
  if (!get(fd, t)) {
    return false;
  }
  // The input speed follows the output speed (its bits left 0).
  t.c_cflag = (cflag & ~(CBAUD | (CBAUD << IBSHIFT))) | speedBits(speed);
  t.c_ispeed = speed;
  t.c_ospeed = speed;
  return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace kly::tool
