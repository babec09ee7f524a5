#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "KLYBLELibrary/KLYBLEManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace kly::test {

// Write callback results with the time and thread of each, filled on the write worker. The
// results are shared with the callbacks, which the worker may still call after a test has ended.
class CallbackLog {
 public:
  explicit CallbackLog(std::shared_ptr<platform::Clock> clock)
      : state_(std::make_shared<State>(std::move(clock))) {}

  KLYBLEManager::WriteCallBack callback() {
    return [state = state_](std::int64_t length) {
      std::lock_guard lock(state->mutex);
      state->lengths.push_back(length);
      state->last = state->clock->now().time_since_epoch();
      state->onMainThread = state->onMainThread || platform::RunLoop::main().isLoopThread();
    };
  }
  std::vector<std::int64_t> lengths() const {
    std::lock_guard lock(state_->mutex);
    return state_->lengths;
  }
  std::size_t size() const { return lengths().size(); }
  platform::Duration last() const {
    std::lock_guard lock(state_->mutex);
    return state_->last;
  }
  bool anyOnMainThread() const {
    std::lock_guard lock(state_->mutex);
    return state_->onMainThread;
  }

 private:
  struct State {
    explicit State(std::shared_ptr<platform::Clock> c) : clock(std::move(c)) {}
    const std::shared_ptr<platform::Clock> clock;
    std::mutex mutex;
    std::vector<std::int64_t> lengths;
    platform::Duration last{};
    bool onMainThread = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kly::test
