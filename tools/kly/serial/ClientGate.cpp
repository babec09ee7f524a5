#include "tools/kly/serial/ClientGate.h"

#include <poll.h>
#include <sys/socket.h>

#include <string_view>

#include "tools/kly/link/BridgeSession.h"
#include "tools/kly/serial/PortEvents.h"

namespace kly::tool {

namespace {

constexpr std::string_view kBusy = "kly serve: another client is connected; try again later\r\n";

}  // namespace

ClientGate::ClientGate(TcpListener& listener, PortEvents& events)
    : listener_(listener), events_(events) {
  platform::RunLoop::main().addSource(*this);
}

ClientGate::~ClientGate() {
  platform::RunLoop::main().removeSource(*this);
}

TcpListener::Client ClientGate::next(BridgeSession& session) {
  session.waitFor([this] { return waiting_.has_value(); }, platform::Duration::max());
  busy_ = true;
  auto client = std::move(*waiting_);
  waiting_.reset();
  return client;
}

bool ClientGate::dispatch() {
  auto client = listener_.accept();
  if (!client.socket) {
    return false;
  }
  if (busy_ || waiting_) {
    // A best effort: the line fits any socket buffer, and the client is closed either way.
    // What it sent already is read first, so that closing does not reset the connection
    // before the line is read.
    char ignored[512];
    while (::recv(client.socket.get(), ignored, sizeof ignored, MSG_DONTWAIT) > 0) {
    }
    ::send(client.socket.get(), kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    events_.event("clientRefused", {{"peer", client.peer}},
                  "client " + client.peer + " refused: another client is connected");
    return true;
  }
  waiting_ = std::move(client);
  return true;
}

platform::RunLoop::Source::Wait ClientGate::wait() const {
  return {listener_.fd(), POLLIN, std::nullopt};
}

}  // namespace kly::tool
