#include "tools/kly/ends/PseudoTerminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "tools/kly/ends/SlaveTermios.h"

namespace kly::tool {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void setTermios(int fd, const termios& t) {
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    fail("tcsetattr on the pseudo-terminal");
  }
}

termios getTermios(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    fail("tcgetattr on the pseudo-terminal");
  }
  return t;
}

}  // namespace

PseudoTerminal::PseudoTerminal()
    : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {
  if (!master_) {
    fail("cannot open a pseudo-terminal");
  }
  char name[64];
  if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0 ||
      ::ptsname_r(master_.get(), name, sizeof name) != 0) {
    fail("cannot unlock the pseudo-terminal");
  }
  path_ = name;
  slave_ = platform::FileDescriptor(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_) {
    fail("cannot open " + path_);
  }

  termios raw = getTermios(slave_.get());
  ::cfmakeraw(&raw);
  // Ask for 7 data bits with parity once, to learn whether this kernel keeps them.
  termios probe = raw;
  probe.c_cflag = (probe.c_cflag & ~CSIZE) | CS7 | PARENB;
  setTermios(slave_.get(), probe);
  const tcflag_t held = getTermios(slave_.get()).c_cflag;
  holdsDataBitsAndParity_ = (held & CSIZE) == CS7 && (held & PARENB) != 0;
  // EXTPROC before packet mode, so that setting it sends no notification.
  raw.c_lflag |= EXTPROC;
  setTermios(slave_.get(), raw);

  int on = 1;
  if (::ioctl(master_.get(), TIOCPKT, &on) != 0) {
    fail("cannot put the pseudo-terminal in packet mode");
  }
}

PseudoTerminal::Packet PseudoTerminal::read(std::span<std::uint8_t> buffer) {
  // Each read in packet mode starts with a status byte: 0 (TIOCPKT_DATA) before data, else the
  // flags of what changed.
  std::uint8_t status = 0;
  iovec parts[] = {{&status, 1}, {buffer.data(), buffer.size()}};
  const ssize_t got = ::readv(master_.get(), parts, 2);
  if (got < 0) {
    return {errno == EAGAIN || errno == EINTR ? Packet::Kind::none : Packet::Kind::closed, 0};
  }
  if (got == 0) {
    return {Packet::Kind::closed, 0};
  }
  if (status == TIOCPKT_DATA) {
    return {Packet::Kind::data, static_cast<std::size_t>(got - 1)};
  }
  // Flush and stop/start flags tell of nothing the chip needs.
  return {(status & TIOCPKT_IOCTL) ? Packet::Kind::settings : Packet::Kind::none, 0};
}

std::size_t PseudoTerminal::write(std::span<const std::uint8_t> data) {
  const ssize_t put = ::write(master_.get(), data.data(), data.size());
  return put > 0 ? static_cast<std::size_t>(put) : 0;
}

std::optional<TerminalSettings> PseudoTerminal::settings() {
  const auto termios = readSlaveTermios(slave_.get());
  ensureExtproc(slave_.get());
  if (!termios) {
    return std::nullopt;
  }
  return terminalSettingsOf(*termios);
}

void PseudoTerminal::close() {
  master_ = platform::FileDescriptor();
  slave_ = platform::FileDescriptor();
}

}  // namespace kly::tool
