#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tools/ble-emulator/shim/BluetoothAbi.h"

namespace bleemu::shim {

// What the kernel would keep for one AF_BLUETOOTH socket that is a Unix socket underneath.
struct EmulatedSocket {
  enum class Kind { hci, l2cap };

  Kind kind = Kind::hci;
  int protocol = 0;
  std::uint16_t hciDevice = 0;
  std::uint16_t hciChannel = 0;
  abi::SockaddrL2 local{};
  abi::SockaddrL2 peer{};
  bool hasPeer = false;
  std::uint8_t securityLevel = abi::kSecurityLow;
  std::uint16_t imtu = 672;  // the kernel's default for the LE ATT channel
  std::uint16_t omtu = 672;
  std::uint16_t handle = 0;
  // While an LE connection is pending: the Unix socket to the emulator, kept aside while the
  // descriptor itself is the read end of a pipe that hangs up once the emulator answers.
  int connecting = -1;
  // Once the emulator has ended the link: the errno the kernel leaves on the socket. Its
  // socket polls as an error, so the daemon's read watch goes without reading and SO_ERROR
  // then tells the error; here the read sees it first, and SO_ERROR still does after.
  bool linkEnded = false;
  int readError = 0;
  int socketError = 0;
  // The file the descriptor refers to, so a number that was closed behind our back and reused
  // is never taken for ours.
  dev_t device = 0;
  ino_t inode = 0;
};

// The process's emulated sockets by descriptor. Thread-safe; `with` runs under the lock.
class EmulatedSockets {
 public:
  static EmulatedSockets& instance();

  void add(int fd, EmulatedSocket socket);
  // Runs `use` on the socket behind `fd`, if it is one of ours; returns whether it was.
  template <typename Use>
  bool with(int fd, Use&& use) {
    std::lock_guard lock(mutex_);
    EmulatedSocket* socket = findLocked(fd);
    if (socket == nullptr) {
      return false;
    }
    use(*socket);
    return true;
  }
  // Forgets `fd`; the socket it was, if ours.
  std::optional<EmulatedSocket> take(int fd);
  // Records that `fd` now refers to another file (after a dup2 onto it).
  void refresh(int fd);

 private:
  EmulatedSocket* findLocked(int fd);

  std::mutex mutex_;
  std::map<int, EmulatedSocket> sockets_;
};

}  // namespace bleemu::shim
