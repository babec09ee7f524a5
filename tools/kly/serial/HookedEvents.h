#pragma once

#include "tools/kly/link/BridgeSession.h"

namespace kly::tool {

// Makes `events` the session's events for as long as this lives.
class HookedEvents {
 public:
  HookedEvents(BridgeSession& session, StreamEvents& events) : session_(session) {
    session_.setEvents(&events);
  }
  ~HookedEvents() { session_.setEvents(nullptr); }
  HookedEvents(const HookedEvents&) = delete;
  HookedEvents& operator=(const HookedEvents&) = delete;

 private:
  BridgeSession& session_;
};

}  // namespace kly::tool
