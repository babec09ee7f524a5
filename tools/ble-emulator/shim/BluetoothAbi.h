/*
 * Repeats the kernel's constants and structures so that the shim can read the daemon's arguments
 * and fill its buffers byte for byte. The structures are copied whole to and from the caller's
 * memory, so order, width and padding of the fields are part of the contract; the assertions at
 * the end hold the sizes.
 */
#pragma once

// The parts of Linux's AF_BLUETOOTH socket interface that bluetoothd uses, as the kernel defines
// them (include/net/bluetooth/bluetooth.h, hci_sock.h, l2cap.h): numbers and layouts are ABI.

#include <sys/socket.h>

#include <cstdint>

namespace bleemu::abi {

constexpr int kAfBluetooth = 31;
constexpr int kProtoL2cap = 0;
constexpr int kProtoHci = 1;

constexpr int kSolBluetooth = 274;
constexpr int kSolL2cap = 6;

// SOL_BLUETOOTH options.
constexpr int kBtSecurity = 4;
constexpr int kBtDeferSetup = 7;
constexpr int kBtFlushable = 8;
constexpr int kBtPower = 9;
constexpr int kBtSndMtu = 12;
constexpr int kBtRcvMtu = 13;
constexpr int kBtPhy = 14;
constexpr int kBtMode = 15;

constexpr std::uint8_t kSecurityLow = 1;

// SOL_L2CAP options.
constexpr int kL2capOptions = 1;
constexpr int kL2capConnInfo = 2;
constexpr int kL2capLinkMode = 3;
constexpr int kL2capLinkModeMaster = 0x0001;
constexpr int kL2capLinkModeAuth = 0x0002;
constexpr int kL2capLinkModeEncrypt = 0x0004;
constexpr int kL2capLinkModeSecure = 0x0020;

constexpr std::uint32_t kPhyLe1mTx = 0x00000200;
constexpr std::uint32_t kPhyLe1mRx = 0x00000400;

constexpr std::uint16_t kHciChannelControl = 3;
constexpr std::uint16_t kAttCid = 4;
constexpr std::uint8_t kAddressBrEdr = 0;

struct SockaddrHci {
  sa_family_t family;
  std::uint16_t device;
  std::uint16_t channel;
};

// 2 + 2 + 6 + 2 + 1 = 13 bytes, padded to 14 for the two-byte alignment.
struct SockaddrL2 {
  sa_family_t family;
  std::uint16_t psm;
  std::uint8_t address[6];
  std::uint16_t cid;
  std::uint8_t addressType;
};

struct Security {
  std::uint8_t level;
  std::uint8_t keySize;
};

// Nine bytes up to maxTransmit, one of padding, then transmitWindow: 12.
struct L2capOptions {
  std::uint16_t omtu;
  std::uint16_t imtu;
  std::uint16_t flushTimeout;
  std::uint8_t mode;
  std::uint8_t fcs;
  std::uint8_t maxTransmit;
  std::uint16_t transmitWindow;
};

struct L2capConnInfo {
  std::uint16_t hciHandle;
  std::uint8_t deviceClass[3];
};

// A changed size would shift what the daemon reads, so it stops the build here.
static_assert(sizeof(SockaddrHci) == 6);
static_assert(sizeof(SockaddrL2) == 14);
static_assert(sizeof(L2capOptions) == 12);
static_assert(sizeof(L2capConnInfo) == 6);

}  // namespace bleemu::abi
