/*
 * Maps descriptors of the process to the state of the emulated sockets behind them. A lookup
 * compares the file's device and inode with those on record and forgets the entry when they
 * differ. So whoever swaps the file under a descriptor must call refresh() before the next lookup,
 * or the socket is lost from the table.
 */
#include "tools/ble-emulator/shim/EmulatedSockets.h"

#include <sys/stat.h>

namespace bleemu::shim {

namespace {

bool identify(int fd, dev_t& device, ino_t& inode) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return false;
  }
  device = status.st_dev;
  inode = status.st_ino;
  return true;
}

}  // namespace

EmulatedSockets& EmulatedSockets::instance() {
  // Never destroyed: the daemon may close sockets from its own exit handlers.
  static auto* sockets = new EmulatedSockets;
  return *sockets;
}

void EmulatedSockets::add(int fd, EmulatedSocket socket) {
  identify(fd, socket.device, socket.inode);
  std::lock_guard lock(mutex_);
  // Overwrites an entry left by an earlier socket of the same number.
  sockets_[fd] = socket;
}

std::optional<EmulatedSocket> EmulatedSockets::take(int fd) {
  std::lock_guard lock(mutex_);
  EmulatedSocket* socket = findLocked(fd);
  if (socket == nullptr) {
    return std::nullopt;
  }
  // Copied before the erase, which frees what the pointer refers to.
  EmulatedSocket taken = *socket;
  sockets_.erase(fd);
  return taken;
}

void EmulatedSockets::refresh(int fd) {
  std::lock_guard lock(mutex_);
  auto it = sockets_.find(fd);
  if (it != sockets_.end()) {
    identify(fd, it->second.device, it->second.inode);
  }
}

EmulatedSocket* EmulatedSockets::findLocked(int fd) {
  auto it = sockets_.find(fd);
  if (it == sockets_.end()) {
    return nullptr;
  }
  dev_t device = 0;
  ino_t inode = 0;
  if (!identify(fd, device, inode) || device != it->second.device || inode != it->second.inode) {
    sockets_.erase(it);
    return nullptr;
  }
  return &it->second;
}

}  // namespace bleemu::shim
