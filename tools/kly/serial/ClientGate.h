#pragma once

#include <optional>

#include "platform/foundation/RunLoop.h"
#include "tools/kly/ends/TcpListener.h"

namespace kly::tool {

class BridgeSession;
class PortEvents;

// The clients of `kly serve`, one at a time: a new connection waits to be served, any other
// while one is served (or waits) is told so in one line and closed. Watches the listener on the
// main loop for as long as it lives.
class ClientGate final : public platform::RunLoop::Source {
 public:
  ClientGate(TcpListener& listener, PortEvents& events);
  ~ClientGate() override;
  ClientGate(const ClientGate&) = delete;
  ClientGate& operator=(const ClientGate&) = delete;

  // Runs the session's waits until a client comes (they throw on a lost link or a signal); the
  // gate is then busy until done(), which the client's end of sending may call: a client coming
  // while the last one's bytes are still on the way then waits for its turn.
  TcpListener::Client next(BridgeSession& session);
  void done() { busy_ = false; }

  // RunLoop::Source
  bool dispatch() override;
  Wait wait() const override;

 private:
  TcpListener& listener_;
  PortEvents& events_;
  std::optional<TcpListener::Client> waiting_;
  bool busy_ = false;
};

}  // namespace kly::tool
