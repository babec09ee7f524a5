/*
 * Compares each wanted setting with what the chip last confirmed and sends only the parts that
 * differ, then reports once all their answers are in. While answers are outstanding, a single slot
 * holds the newest request, which is compared afresh when its turn comes. Answers reach the port
 * through a shared pointer that the destructor nulls, so a late one does nothing.
 */
#include "tools/kly/serial/ChipPort.h"

#include "tools/kly/link/BridgeSession.h"

namespace kly::tool {

ChipPort::ChipPort(BridgeSession& session, const PortControl& held)
    : session_(session), held_(held), self_(std::make_shared<ChipPort*>(this)) {}

ChipPort::~ChipPort() {
  *self_ = nullptr;
}

void ChipPort::apply(const PortControl& wanted) {
  if (outstanding_ > 0) {
    next_ = wanted;
    return;
  }
  send(wanted);
}

void ChipPort::applyAll(const PortControl& wanted) {
  // Each part is stored as soon as it is confirmed, so if the second call throws, the first is
  // still recorded.
  held_.serial = session_.serial().applyNow(wanted.serial);
  held_.modem = session_.serial().applyNow(wanted.modem);
}

void ChipPort::send(const PortControl& wanted) {
  failure_.reset();
  const bool serial = !(wanted.serial == held_.serial);
  const bool modem = !(wanted.modem == held_.modem);
  // Counted before anything is sent: an answer arriving during the first apply() must not settle a
  // change whose second part is still to go.
  outstanding_ = (serial ? 1 : 0) + (modem ? 1 : 0);
  if (outstanding_ == 0) {
    if (settled_) {
      settled_(held_, std::nullopt);
    }
    return;
  }
  // Each answer finds this port through `self_`, or nothing when it is gone.
  const auto take = [self = self_](auto& part, const auto& confirmed, const auto& failure) {
    if (*self == nullptr) {
      return;
    }
    if (confirmed) {
      // Only the first failure of a change is kept for the report.
      part(**self) = *confirmed;
    } else if (failure && !(*self)->failure_) {
      (*self)->failure_ = *failure;
    }
    (*self)->answered();
  };
  if (serial) {
    session_.serial().apply(wanted.serial, [take](const auto& confirmed, const auto& failure) {
      auto part = [](ChipPort& port) -> SerialParameters& { return port.held_.serial; };
      take(part, confirmed, failure);
    });
  }
  if (modem) {
    session_.serial().apply(wanted.modem, [take](const auto& confirmed, const auto& failure) {
      auto part = [](ChipPort& port) -> ModemLines& { return port.held_.modem; };
      take(part, confirmed, failure);
    });
  }
}

void ChipPort::answered() {
  if (--outstanding_ > 0) {
    return;
  }
  const auto failure = std::exchange(failure_, std::nullopt);
  if (settled_) {
    settled_(held_, failure);
  }
  // Compared with the updated `held_`, so a waiting request that now matches it sends nothing and
  // settles at once.
  if (next_) {
    send(*std::exchange(next_, std::nullopt));
  }
}

ModemLines heldModemLines(const BridgeSession& session) {
  const auto& reply = session.modemLineReply();
  const auto lines = reply ? modemReply(*reply) : std::nullopt;
  return lines.value_or(ModemLines{});
}

}  // namespace kly::tool
