#pragma once

#include <string>

#include "KLYBLELibrary/KLYBLEEvent.h"
#include "KLYBLELibrary/ModemNotifyItem.h"
#include "platform/foundation/ByteData.h"

namespace klyapp {

// What the screens hear from the link, on the main thread. Every operation is optional.
class BridgeLinkObserver {
 public:
  virtual ~BridgeLinkObserver() = default;
  // The list of advertisers changed, or the reason there is none.
  virtual void linkAdvertisersChanged() {}
  // Connected, and the bridge's channels are set up.
  virtual void linkConnected() {}
  // An attempt ended without a link; `message` is the manager's own text where it gave one.
  virtual void linkConnectFailed(const std::string& /*message*/) {}
  // An established link ended; `byUser` when the app asked for it.
  virtual void linkEnded(const std::string& /*message*/, bool /*byUser*/) {}
  // Bytes the chip sent on its receive channel.
  virtual void linkReceived(const platform::ByteData& /*bytes*/) {}
  // A packet of the status and control channel that answers a control frame (0x86, 0x87).
  virtual void linkControlReply(const platform::ByteData& /*packet*/) {}
  // A 0x88 status packet: send buffer and modem inputs.
  virtual void linkModemStatus(const kly::ModemNotifyItem& /*status*/) {}
  // What the manager's data path did (confirmations, refusals, timeouts, status applied).
  virtual void linkManagerEvent(const kly::KLYBLEEvent& /*event*/) {}
  // Something happened on the link that a transfer may be waiting for (a chunk written, a
  // value received).
  virtual void linkActivity() {}
};

}  // namespace klyapp
