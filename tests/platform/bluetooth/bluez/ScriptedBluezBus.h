#pragma once

#include <deque>
#include <string>

#include "platform/bluetooth/bluez/BluezBus.h"
#include "platform/foundation/RunLoop.h"

namespace platform::testing {

// A bus without a daemon: calls wait until the test answers them; the test sends the signals.
// Replies and signals are delivered on the loop, as a real binding does.
class ScriptedBluezBus final : public BluezBus {
 public:
  struct Pending {
    BluezCall call;
    ReplyHandler reply;
  };
  // Shared with the test, which keeps it after the backend took the bus.
  struct Script {
    RunLoop* loop = nullptr;
    BluezBusObserver* observer = nullptr;
    std::deque<Pending> calls;

    // The oldest unanswered call, which must be `method` (on `path` when given).
    Pending take(const std::string& method) {
      for (auto it = calls.begin(); it != calls.end(); ++it) {
        if (it->call.method == method) {
          Pending p = std::move(*it);
          calls.erase(it);
          return p;
        }
      }
      ADD_FAILURE() << "no call of " << method;
      return {};
    }
    bool has(const std::string& method) const {
      for (const auto& p : calls) {
        if (p.call.method == method) {
          return true;
        }
      }
      return false;
    }
    void answer(const std::string& method, BluezReply reply = {}) {
      auto p = take(method);
      if (p.reply) {
        p.reply(std::nullopt, std::move(reply));
      }
    }
    void fail(const std::string& method, BluezError error) {
      auto p = take(method);
      if (p.reply) {
        p.reply(std::move(error), {});
      }
    }
  };

  explicit ScriptedBluezBus(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  void subscribe(BluezBusObserver& observer) override { script_->observer = &observer; }
  void call(BluezCall call, ReplyHandler reply) override {
    script_->calls.push_back({std::move(call), std::move(reply)});
  }

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace platform::testing
