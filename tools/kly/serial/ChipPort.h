#pragma once

#include <functional>
#include <optional>

#include "tools/kly/cli/ExitStatus.h"
#include "tools/kly/uart/SerialSettings.h"

namespace kly::tool {

class BridgeSession;

// The chip's serial port as a program sets it: only what changed is sent (the 0x06 frame for
// the parameters, the 0x07 frame for flow control, DTR and RTS), one change at a time; a change
// asked for meanwhile waits, and only the latest one is sent. A frame the chip does not confirm
// leaves its part as it was. Main loop only.
class ChipPort {
 public:
  // What the chip holds once a change is over, and why a part of it was not taken.
  using Settled =
      std::function<void(const PortControl& held, const std::optional<ToolFailure>& failure)>;

  // `held`: what the chip holds now.
  ChipPort(BridgeSession& session, const PortControl& held);
  ~ChipPort();
  ChipPort(const ChipPort&) = delete;
  ChipPort& operator=(const ChipPort&) = delete;

  const PortControl& held() const { return held_; }
  void setSettled(Settled settled) { settled_ = std::move(settled); }

  void apply(const PortControl& wanted);
  // Sends both frames whatever the chip held (a chip met again after a lost link), and waits on
  // the main loop for the answers; throws the failure.
  void applyAll(const PortControl& wanted);

 private:
  void send(const PortControl& wanted);
  void answered();

  BridgeSession& session_;
  PortControl held_;
  std::optional<PortControl> next_;
  int outstanding_ = 0;
  std::optional<ToolFailure> failure_;
  Settled settled_;
  // Shared with the answers, which may come after this is gone.
  std::shared_ptr<ChipPort*> self_;
};

// The modem lines the chip holds once connected: what it confirmed of the manager's own command
// (flow control, DTR and RTS on).
ModemLines heldModemLines(const BridgeSession& session);

}  // namespace kly::tool
