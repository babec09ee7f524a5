#pragma once

// What the socket shim inside bluetoothd and the emulator say to each other. Both live in the
// folder the environment variable names: the management socket and the LE connection socket,
// Unix SOCK_SEQPACKET, so every message keeps its bounds as on the kernel's sockets.

#include <cstdint>

namespace bleemu::wire {

// The folder with the emulator's sockets; the shim does nothing without it.
inline constexpr const char* kFolderVariable = "BLE_EMULATOR_DIR";
inline constexpr const char* kManagementSocket = "mgmt";
inline constexpr const char* kLinkSocket = "le-link";

// First message on a connection to kLinkSocket, with the write end of a pipe attached
// (SCM_RIGHTS): the emulator closes it once the link is up or the attempt has failed, and the
// shim's socket stays "connecting" until then.
struct ConnectRequest {
  std::uint8_t source[6];  // little-endian, as in sockaddr_l2
  std::uint8_t sourceType;
  std::uint8_t destination[6];
  std::uint8_t destinationType;
  std::uint16_t cid;
};

// The emulator's first message back, sent before the pipe closes. After it, the socket carries
// ATT PDUs both ways, one per message, as the kernel's L2CAP socket does.
struct ConnectAnswer {
  std::int32_t error;  // 0, or the errno the kernel gives a failed LE connection
  std::uint16_t handle;
};

// The emulator's last message on a link that was up, before it closes the socket: the errno the
// kernel leaves on an L2CAP socket whose link went (ETIMEDOUT after a supervision timeout,
// ECONNRESET when the peer ended it, ECONNABORTED when this host did). The kernel's socket
// then polls as an error, and its first read fails with that errno; a Unix socket only hangs
// up, so the shim gives the daemon's read the error instead. No ATT PDU starts with 0x00.
struct LinkEnd {
  std::uint8_t marker[4] = {0x00, 'e', 'n', 'd'};
  std::int32_t error = 0;
};

}  // namespace bleemu::wire
