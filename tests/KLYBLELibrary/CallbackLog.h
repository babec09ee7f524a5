#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "KLYBLELibrary/KLYBLEManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace kly::test {

// Write callback results with the time and thread of each, filled on the write worker.
class CallbackLog {
 public:
  explicit CallbackLog(platform::Clock& clock) : clock_(clock) {}

  KLYBLEManager::WriteCallBack callback() {
    return [this](std::int64_t length) {
      std::lock_guard lock(mutex_);
      lengths_.push_back(length);
      last_ = clock_.now().time_since_epoch();
      onMainThread_ = onMainThread_ || platform::RunLoop::main().isLoopThread();
    };
  }
  std::vector<std::int64_t> lengths() const {
    std::lock_guard lock(mutex_);
    return lengths_;
  }
  std::size_t size() const { return lengths().size(); }
  platform::Duration last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }
  bool anyOnMainThread() const {
    std::lock_guard lock(mutex_);
    return onMainThread_;
  }

 private:
  platform::Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<std::int64_t> lengths_;
  platform::Duration last_{};
  bool onMainThread_ = false;
};

}  // namespace kly::test
