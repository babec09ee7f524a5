#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "KLYBLELibrary/ModemNotifyItem.h"
#include "platform/bluetooth/CBUUID.h"
#include "platform/foundation/NSError.h"

namespace kly {

// What the manager's data path did, as values, for an app that must know more than its log
// says: which writes the chip confirmed and with what result, how far the chip has
// acknowledged the acknowledged path, and why that path stopped.

// The chip answered a write with response. On the acknowledged path, `acknowledgedBytes` is
// where the confirmed chunk ends, counted over the bytes that path wrote since the connection
// began; without an error the chip has taken every one of them. Other writes (the app's own,
// the manager's modem-line command) have none. Main thread.
struct KLYBLEWriteConfirmed {
  std::optional<platform::CBUUID> characteristic;
  std::optional<platform::NSError> error;
  std::optional<std::uint64_t> acknowledgedBytes;
};

// The acknowledged path took none of a write's bytes (or a write found no peripheral). On the
// thread that wrote.
struct KLYBLEWriteRefused {
  enum class Reason {
    noData,
    noPeripheral,
    noCharacteristic,
    queueFull,     // more operations queued than the path holds
    noWriteLimit,  // the bridge's transmit channel has not been found
  };
  Reason reason = Reason::noData;
};

// The acknowledged path gave up and cancelled every queued chunk: the link's buffer never
// became writable (`readiness`), or the chip never confirmed the last chunk sent with response
// (`confirmation`). On the write worker, before the cancelled chunks' callbacks.
struct KLYBLETimeout {
  enum class Kind { readiness, confirmation };
  Kind kind = Kind::readiness;
};

// A 0x88 status packet was applied: `status` as the chip sent it, `sendBufferFull` what the
// manager now holds (while it is true, the app should wait before writing). Main thread.
struct KLYBLEStatusApplied {
  ModemNotifyItem status;
  bool sendBufferFull = false;
};

using KLYBLEEvent =
    std::variant<KLYBLEWriteConfirmed, KLYBLEWriteRefused, KLYBLETimeout, KLYBLEStatusApplied>;
using KLYBLEEventCallBack = std::function<void(const KLYBLEEvent&)>;

}  // namespace kly
