// Preloaded into bluetoothd on a machine without Bluetooth in its kernel: AF_BLUETOOTH sockets
// become Unix sockets to the emulator, and the socket calls the daemon makes on them get the
// answers the kernel would give. Every other socket, and every process without the emulator's
// folder in its environment, is left alone.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "tools/ble-emulator/EmulatorWire.h"
#include "tools/ble-emulator/shim/BluetoothAbi.h"
#include "tools/ble-emulator/shim/EmulatedSockets.h"

namespace bleemu::shim {
namespace {

// RTLD_NEXT searches the libraries after this one, so the result is the C library's function and
// not the replacement of the same name below.
template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The real functions behind the replacements below. Code that runs inside EmulatedSockets::with()
// must go through these: the replacements take the table's lock themselves, and one thread cannot
// lock a std::mutex twice.
struct Libc {
  decltype(&::socket) socket = next<decltype(&::socket)>("socket");
  decltype(&::bind) bind = next<decltype(&::bind)>("bind");
  decltype(&::connect) connect = next<decltype(&::connect)>("connect");
  decltype(&::close) close = next<decltype(&::close)>("close");
  decltype(&::getsockopt) getsockopt = next<decltype(&::getsockopt)>("getsockopt");
  decltype(&::setsockopt) setsockopt = next<decltype(&::setsockopt)>("setsockopt");
  decltype(&::getsockname) getsockname = next<decltype(&::getsockname)>("getsockname");
  decltype(&::getpeername) getpeername = next<decltype(&::getpeername)>("getpeername");
  decltype(&::read) read = next<decltype(&::read)>("read");
};

const Libc& libc() {
  // Resolved on the first call, whenever that is: other libraries may open or close files before
  // this one's own initialisers have run.
  static const Libc functions;
  return functions;
}

// The emulator's folder, read once; empty when the shim is to stay out of the way.
const std::string& folder() {
  static const std::string path = [] {
    const char* value = std::getenv(wire::kFolderVariable);
    return std::string(value == nullptr ? "" : value);
  }();
  return path;
}

// Nothing the daemon starts inherits the shim.
[[gnu::constructor]] void leaveChildrenAlone() {
  folder();
  ::unsetenv("LD_PRELOAD");
}

int fail(int error) {
  errno = error;
  return -1;
}

// Callers replace errno with what a Bluetooth socket would report, so the cause in the file system
// does not reach the daemon.
int connectTo(int fd, const char* name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = folder() + "/" + name;
  if (path.size() >= sizeof address.sun_path) {
    return fail(ENAMETOOLONG);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return libc().connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// Hands a value back as getsockopt does: `*length` is the room on entry and the bytes written on
// return. A smaller buffer gets the front of the value; with one byte of room, Security yields its
// level alone.
template <typename Value>
int answer(void* out, socklen_t* length, const Value& value) {
  if (out == nullptr || length == nullptr) {
    return fail(EFAULT);
  }
  const auto size = std::min<socklen_t>(*length, sizeof value);
  std::memcpy(out, &value, size);
  *length = size;
  return 0;
}

// Copies a structure in from the caller; false, with `value` untouched, when there are too few
// bytes. Longer input passes and its tail is ignored, so a SockaddrL2 needs 14 bytes or more.
template <typename Value>
bool read(const void* in, socklen_t length, Value& value) {
  if (in == nullptr || length < static_cast<socklen_t>(sizeof value)) {
    return false;
  }
  std::memcpy(&value, in, sizeof value);
  return true;
}

// Swaps the emulator's socket in for the pipe, once the emulator has answered; returns the
// connection's errno (0 when it is up), or -1 while it is still pending.
int settle(int fd, EmulatedSocket& socket, bool wait) {
  // No events are asked for, since poll reports POLLHUP and POLLERR regardless; the pipe hangs up
  // when the emulator closes the write end it was sent.
  pollfd hangup{fd, 0, 0};
  if (::poll(&hangup, 1, wait ? -1 : 0) <= 0 || (hangup.revents & (POLLHUP | POLLERR)) == 0) {
    return -1;
  }
  wire::ConnectAnswer reply{};
  int error = ECONNREFUSED;  // the emulator went away without an answer
  // The emulator has to send its answer before it lets go of the pipe: this receive does not wait,
  // and an answer that is not there by now counts as a refusal.
  if (::recv(socket.connecting, &reply, sizeof reply, MSG_DONTWAIT) ==
      static_cast<ssize_t>(sizeof reply)) {
    error = reply.error;
    socket.handle = reply.handle;
  }
  // Read from the pipe before the swap: the daemon may have changed the flags while the connection
  // was pending, and they would be lost with the pipe.
  const int statusFlags = ::fcntl(fd, F_GETFL);
  const int descriptorFlags = ::fcntl(fd, F_GETFD);
  ::dup3(socket.connecting, fd, (descriptorFlags & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0);
  ::fcntl(fd, F_SETFL, statusFlags & O_NONBLOCK);
  libc().close(socket.connecting);
  socket.connecting = -1;
  // The file under `fd` is no longer the pipe, so a caller whose table entry describes the pipe
  // has to refresh() it.
  return error;
}

// An LE connection on the ATT channel, as the kernel makes one: the call returns at once, the
// descriptor turns writable or fails once the link is up or the attempt is over.
int connectLe(int fd, EmulatedSocket& socket, const abi::SockaddrL2& peer) {
  socket.peer = peer;
  socket.hasPeer = true;
  if (peer.cid != abi::kAttCid || peer.addressType == abi::kAddressBrEdr) {
    return fail(ECONNREFUSED);  // only the LE ATT channel is emulated
  }
  if (connectTo(fd, wire::kLinkSocket) != 0) {
    return fail(EHOSTUNREACH);
  }
  // ends[0] takes over the daemon's descriptor number; ends[1] goes to the emulator along with the
  // request.
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return -1;
  }
  wire::ConnectRequest request{};
  std::memcpy(request.source, socket.local.address, sizeof request.source);
  request.sourceType = socket.local.addressType;
  std::memcpy(request.destination, peer.address, sizeof request.destination);
  request.destinationType = peer.addressType;
  request.cid = peer.cid;
  iovec part{&request, sizeof request};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &ends[1], sizeof(int));
  const bool sent = ::sendmsg(fd, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request);
  // A pipe hangs up only when its last write end is closed, so the copy here must go or the answer
  // would never show.
  libc().close(ends[1]);
  if (!sent) {
    libc().close(ends[0]);
    return fail(EHOSTUNREACH);
  }
  const int statusFlags = ::fcntl(fd, F_GETFL);
  const int descriptorFlags = ::fcntl(fd, F_GETFD);
  // The socket is duplicated before dup3 puts the pipe over `fd`: that closes the number's old
  // file, and without a second descriptor the emulator would see the connection end.
  socket.connecting = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  ::fcntl(ends[0], F_SETFL, statusFlags & O_NONBLOCK);
  ::dup3(ends[0], fd, (descriptorFlags & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0);
  libc().close(ends[0]);
  // A blocking socket waits for the answer inside connect(); a non-blocking one gets EINPROGRESS
  // and is settled later, when the daemon asks for SO_ERROR.
  if ((statusFlags & O_NONBLOCK) == 0) {
    const int error = settle(fd, socket, true);
    return error == 0 ? 0 : fail(error);
  }
  return fail(EINPROGRESS);
}

// For a management socket, bind() is the step that connects it: afterwards the daemon's descriptor
// is a connected Unix socket, and its reads and writes need no translation.
int bindHci(int fd, EmulatedSocket& socket, const sockaddr* address, socklen_t length) {
  abi::SockaddrHci hci{};
  if (!read(address, length, hci)) {
    return fail(EINVAL);
  }
  socket.hciDevice = hci.device;
  socket.hciChannel = hci.channel;
  // Only the management channel is emulated: raw, user, monitor and logging channels are not.
  if (hci.channel != abi::kHciChannelControl) {
    return fail(EOPNOTSUPP);
  }
  return connectTo(fd, wire::kManagementSocket) == 0 ? 0 : fail(ENODEV);
}

// Nothing is sent to the emulator here; the address is kept for the later connection request and
// for getsockname().
int bindL2cap(int fd, EmulatedSocket& socket, const sockaddr* address, socklen_t length) {
  abi::SockaddrL2 local{};
  if (!read(address, length, local)) {
    return fail(EINVAL);
  }
  socket.local = local;
  // An abstract name of the kernel's choosing, so a listening socket can listen (and never
  // hears from anyone: the emulated controller accepts no incoming links).
  const sa_family_t family = AF_UNIX;
  return libc().bind(fd, reinterpret_cast<const sockaddr*>(&family), sizeof family);
}

// A read of an L2CAP socket whose link is gone fails once with the link's error, as on the
// kernel's socket; `got` is what the Unix socket gave.
ssize_t readLink(EmulatedSocket& socket, const void* buffer, ssize_t got) {
  wire::LinkEnd end;
  // Compares the size first, so memcmp stays within the bytes read; a message of another size is
  // passed on as data.
  if (got == static_cast<ssize_t>(sizeof end) &&
      std::memcmp(buffer, end.marker, sizeof end.marker) == 0) {
    std::memcpy(&end, buffer, sizeof end);
  } else if (got != 0 || socket.linkEnded) {
    // Data goes to the daemon unchanged. So does an end of file after the link's error has been
    // told, which makes the failure a one-time event.
    return got;
  } else {
    end.error = ECONNRESET;  // the emulator went away without a word
  }
  socket.linkEnded = true;
  socket.readError = end.error;
  // A second copy for SO_ERROR, which reports the error once on its own account.
  socket.socketError = end.error;
  const int error = std::exchange(socket.readError, 0);
  return error != 0 ? fail(error) : 0;
}

// Levels build on each other: with a peer, level 1 gives 0x01 | 0x02 = 0x03, level 2 adds 0x04 for
// 0x07, and level 3 adds 0x20 for 0x27.
int linkMode(const EmulatedSocket& socket) {
  int mode = socket.hasPeer ? abi::kL2capLinkModeMaster : 0;
  if (socket.securityLevel >= 1) {
    mode |= abi::kL2capLinkModeAuth;
  }
  if (socket.securityLevel >= 2) {
    mode |= abi::kL2capLinkModeEncrypt;
  }
  if (socket.securityLevel >= 3) {
    mode |= abi::kL2capLinkModeSecure;
  }
  return mode;
}

// The type passed to answer() sets the width the daemon sees: one byte for power, two for the
// MTUs, four for the PHY bits.
int bluetoothOption(const EmulatedSocket& socket, int name, void* out, socklen_t* length) {
  const bool l2cap = socket.kind == EmulatedSocket::Kind::l2cap;
  switch (name) {
    case abi::kBtSecurity:
      // No pairing here: a raised level is taken, but no key is ever made.
      return answer(out, length, abi::Security{socket.securityLevel, 0});
    case abi::kBtDeferSetup:
    case abi::kBtFlushable:
      return answer(out, length, 0);
    case abi::kBtPower:
      return answer(out, length, std::uint8_t{1});
    case abi::kBtSndMtu:
      return l2cap ? answer(out, length, socket.omtu) : fail(ENOPROTOOPT);
    case abi::kBtRcvMtu:
      return l2cap ? answer(out, length, socket.imtu) : fail(ENOPROTOOPT);
    case abi::kBtPhy:
      return l2cap ? answer(out, length, abi::kPhyLe1mTx | abi::kPhyLe1mRx) : fail(ENOPROTOOPT);
    default:
      return fail(ENOPROTOOPT);  // BT_MODE included: LE credit-based modes are not emulated
  }
}

int l2capOption(const EmulatedSocket& socket, int name, void* out, socklen_t* length) {
  switch (name) {
    case abi::kL2capOptions:
      // Only the two MTUs come from the socket, the outgoing one first; the other fields are
      // constants.
      return answer(out, length, abi::L2capOptions{socket.omtu, socket.imtu, 0xFFFF, 0, 1, 3, 63});
    case abi::kL2capConnInfo:
      // The handle stays 0 until settle() has read the emulator's answer.
      return answer(out, length, abi::L2capConnInfo{socket.handle, {0, 0, 0}});
    case abi::kL2capLinkMode:
      return answer(out, length, linkMode(socket));
    default:
      return fail(ENOPROTOOPT);
  }
}

}  // namespace
}  // namespace bleemu::shim

using bleemu::shim::EmulatedSocket;
using bleemu::shim::EmulatedSockets;
namespace abi = bleemu::abi;
namespace shim = bleemu::shim;

extern "C" {

// Creates a Unix socket for a Bluetooth request and enters it in the table, which is how the other
// replacements tell it from the process's ordinary descriptors.
int socket(int domain, int type, int protocol) {
  if (domain != abi::kAfBluetooth || shim::folder().empty()) {
    return shim::libc().socket(domain, type, protocol);
  }
  // The two flag bits share `type` with the socket type: SOCK_SEQPACKET | SOCK_NONBLOCK has to
  // compare as SOCK_SEQPACKET, and the flags go on to the Unix socket.
  const int flags = type & (SOCK_NONBLOCK | SOCK_CLOEXEC);
  const int base = type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC);
  EmulatedSocket emulated;
  emulated.protocol = protocol;
  if (protocol == abi::kProtoHci && base == SOCK_RAW) {
    emulated.kind = EmulatedSocket::Kind::hci;
  } else if (protocol == abi::kProtoL2cap && base == SOCK_SEQPACKET) {
    emulated.kind = EmulatedSocket::Kind::l2cap;
  } else {
    // RFCOMM, SCO, ISO, BNEP ...: as a kernel built without them.
    return shim::fail(EPROTONOSUPPORT);
  }
  // SOCK_SEQPACKET for both kinds, raw HCI included: it keeps message boundaries and reports the
  // peer's end.
  const int fd = shim::libc().socket(AF_UNIX, SOCK_SEQPACKET | flags, 0);
  if (fd >= 0) {
    EmulatedSockets::instance().add(fd, emulated);
  }
  return fd;
}

// The work runs in with() under the table's lock; a descriptor that is not in the table goes to
// the C library.
int bind(int fd, const sockaddr* address, socklen_t length) {
  int result = 0;
  const bool ours = EmulatedSockets::instance().with(fd, [&](EmulatedSocket& socket) {
    result = socket.kind == EmulatedSocket::Kind::hci
                 ? shim::bindHci(fd, socket, address, length)
                 : shim::bindL2cap(fd, socket, address, length);
  });
  return ours ? result : shim::libc().bind(fd, address, length);
}

int connect(int fd, const sockaddr* address, socklen_t length) {
  int result = 0;
  bool pending = false;
  const bool ours = EmulatedSockets::instance().with(fd, [&](EmulatedSocket& socket) {
    abi::SockaddrL2 peer{};
    if (socket.kind != EmulatedSocket::Kind::l2cap) {
      result = shim::fail(EOPNOTSUPP);
    } else if (socket.connecting >= 0) {
      // One attempt at a time: a second would put another pipe over the first.
      result = shim::fail(EALREADY);
    } else if (!shim::read(address, length, peer)) {
      result = shim::fail(EINVAL);
    } else {
      result = shim::connectLe(fd, socket, peer);
      pending = socket.connecting >= 0;
    }
  });
  if (!ours) {
    return shim::libc().connect(fd, address, length);
  }
  // refresh() calls fstat, which may change errno, and the daemon needs to see EINPROGRESS. It
  // also takes the table's lock, so it has to wait until with() has returned.
  const int error = errno;
  if (pending) {
    EmulatedSockets::instance().refresh(fd);  // the descriptor is the pipe now
  }
  errno = error;
  return result;
}

ssize_t read(int fd, void* buffer, size_t count) {
  // Reads before taking the lock, so a read that blocks does not hold up the other calls.
  const ssize_t got = shim::libc().read(fd, buffer, count);
  if (got < 0 || shim::folder().empty()) {
    return got;
  }
  ssize_t result = got;
  EmulatedSockets::instance().with(fd, [&](EmulatedSocket& socket) {
    // While a connection is pending `fd` is a pipe, whose end of file means an answer and not the
    // end of a link.
    if (socket.kind == EmulatedSocket::Kind::l2cap && socket.hasPeer && socket.connecting < 0) {
      result = shim::readLink(socket, buffer, got);
    }
  });
  return result;
}

int close(int fd) {
  // Taken out before the number is freed: once it is closed, another thread can be given the same
  // number for a new file.
  if (auto socket = EmulatedSockets::instance().take(fd); socket && socket->connecting >= 0) {
    // The emulator hears the end of the socket and cancels the attempt.
    shim::libc().close(socket->connecting);
  }
  return shim::libc().close(fd);
}

int getsockopt(int fd, int level, int name, void* out, socklen_t* length) {
  int result = 0;
  bool settled = false;
  const bool ours = EmulatedSockets::instance().with(fd, [&](EmulatedSocket& socket) {
    if (level == SOL_SOCKET && name == SO_DOMAIN) {
      // The Unix socket would answer AF_UNIX here; the daemon is told the family, protocol and
      // type it asked for.
      result = shim::answer(out, length, abi::kAfBluetooth);
    } else if (level == SOL_SOCKET && name == SO_PROTOCOL) {
      result = shim::answer(out, length, socket.protocol);
    } else if (level == SOL_SOCKET && name == SO_TYPE) {
      const int type = socket.kind == EmulatedSocket::Kind::hci ? SOCK_RAW : SOCK_SEQPACKET;
      result = shim::answer(out, length, type);
    } else if (level == SOL_SOCKET && name == SO_ERROR && socket.connecting >= 0) {
      const int error = shim::settle(fd, socket, false);
      // settle() swaps the file for a refused connection too, so 0 and an errno both count; -1
      // means still pending and is reported as 0, no error yet.
      settled = error >= 0;
      result = shim::answer(out, length, std::max(error, 0));
    } else if (level == SOL_SOCKET && name == SO_ERROR && socket.linkEnded) {
      // Reading SO_ERROR clears it, as on a kernel socket: the next call gives 0.
      result = shim::answer(out, length, std::exchange(socket.socketError, 0));
    } else if (level == SOL_SOCKET) {
      result = shim::libc().getsockopt(fd, level, name, out, length);
    } else if (level == abi::kSolBluetooth) {
      result = shim::bluetoothOption(socket, name, out, length);
    } else if (level == abi::kSolL2cap && socket.kind == EmulatedSocket::Kind::l2cap) {
      result = shim::l2capOption(socket, name, out, length);
    } else {
      result = shim::fail(ENOPROTOOPT);
    }
  });
  if (!ours) {
    return shim::libc().getsockopt(fd, level, name, out, length);
  }
  const int error = errno;
  if (settled) {
    EmulatedSockets::instance().refresh(fd);  // the emulator's socket again
  }
  errno = error;
  return result;
}

// Records what getsockopt() later gives back; none of the Bluetooth options reaches the Unix
// socket. A Bluetooth option that no branch matches, such as kBtDeferSetup, succeeds without
// effect.
int setsockopt(int fd, int level, int name, const void* in, socklen_t length) {
  int result = 0;
  const bool ours = EmulatedSockets::instance().with(fd, [&](EmulatedSocket& socket) {
    abi::Security security{};
    abi::L2capOptions options{};
    std::uint16_t mtu = 0;
    if (level == SOL_SOCKET) {
      result = shim::libc().setsockopt(fd, level, name, in, length);
    } else if (level == abi::kSolBluetooth && name == abi::kBtSecurity) {
      // One byte is enough: the level comes first, and a missing key size stays 0.
      if (in == nullptr || length < 1) {
        result = shim::fail(EINVAL);
      } else {
        std::memcpy(&security, in, std::min<socklen_t>(length, sizeof security));
        socket.securityLevel = security.level;
      }
    } else if (level == abi::kSolBluetooth && name == abi::kBtRcvMtu &&
               shim::read(in, length, mtu)) {
      socket.imtu = mtu;
    } else if (level == abi::kSolL2cap && name == abi::kL2capOptions &&
               shim::read(in, length, options)) {
      socket.imtu = options.imtu;
      socket.omtu = options.omtu;
    } else if ((level != abi::kSolBluetooth && level != abi::kSolL2cap) ||
               (level == abi::kSolBluetooth && name == abi::kBtSndMtu &&
                socket.kind == EmulatedSocket::Kind::hci)) {
      // The management socket's MTU is fixed, as on kernels without BT_SNDMTU for it.
      result = shim::fail(ENOPROTOOPT);
    }
  });
  return ours ? result : shim::libc().setsockopt(fd, level, name, in, length);
}

int getsockname(int fd, sockaddr* address, socklen_t* length) {
  int result = 0;
  const bool ours = EmulatedSockets::instance().with(fd, [&](EmulatedSocket& socket) {
    if (socket.kind == EmulatedSocket::Kind::hci) {
      result =
          shim::answer(address, length,
                       abi::SockaddrHci{abi::kAfBluetooth, socket.hciDevice, socket.hciChannel});
    } else {
      // A copy gets the family, as a socket that was not bound has zeros on record.
      abi::SockaddrL2 local = socket.local;
      local.family = abi::kAfBluetooth;
      result = shim::answer(address, length, local);
    }
  });
  return ours ? result : shim::libc().getsockname(fd, address, length);
}

int getpeername(int fd, sockaddr* address, socklen_t* length) {
  int result = 0;
  const bool ours = EmulatedSockets::instance().with(fd, [&](EmulatedSocket& socket) {
    // The peer is on record from connect() on, so this answers before the link is up.
    if (socket.kind != EmulatedSocket::Kind::l2cap || !socket.hasPeer) {
      result = shim::fail(ENOTCONN);
      return;
    }
    abi::SockaddrL2 peer = socket.peer;
    peer.family = abi::kAfBluetooth;
    result = shim::answer(address, length, peer);
  });
  return ours ? result : shim::libc().getpeername(fd, address, length);
}

}  // extern "C"
