#pragma once

#include "tools/kly/BridgeSession.h"

namespace kly::tool {

// Makes `events` the session's events for as long as this lives.
class SessionEvents {
 public:
  SessionEvents(BridgeSession& session, StreamEvents& events) : session_(session) {
    session_.setEvents(&events);
  }
  ~SessionEvents() { session_.setEvents(nullptr); }
  SessionEvents(const SessionEvents&) = delete;
  SessionEvents& operator=(const SessionEvents&) = delete;

 private:
  BridgeSession& session_;
};

}  // namespace kly::tool
