#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/bluetooth/CBBackendClient.h"
#include "platform/bluetooth/sim/Export.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// One established link between a simulated peripheral and a client. It carries the
// peripheral's reports to the client on the run loop, and guarantees that nothing is delivered
// after the disconnect report. Thread-safe.
class PLATFORM_BLUETOOTH_SIM_EXPORT SimLink : public std::enable_shared_from_this<SimLink> {
 public:
  using ClosedHandler = std::function<void(const SimLink&)>;

  SimLink(RunLoop& loop, std::weak_ptr<CBBackendClient> client, std::string identifier,
          ClosedHandler onClosed);
  ~SimLink();
  SimLink(const SimLink&) = delete;
  SimLink& operator=(const SimLink&) = delete;

  RunLoop& runLoop() const { return loop_; }
  bool isOpen() const;

  // Delivers `report(client, identifier)` after `delay`, if the link is still open by then. A
  // report without delay is delivered even when the link closes meanwhile, ahead of the
  // disconnect report. The report is carried inside the run loop's task: a value report costs
  // no allocation of its own.
  template <class Report>
  void report(Duration delay, Report report) {
    if (delay <= Duration::zero()) {
      postWhileOpen([self = shared_from_this(), report = std::move(report)]() mutable {
        if (auto client = self->client_.lock()) {
          report(*client, self->identifier_);
        }
      });
      return;
    }
    scheduleWhileOpen(delay, [weak = weak_from_this(), report = std::move(report)]() mutable {
      auto self = weak.lock();
      if (!self || !self->isOpen()) {
        return;
      }
      if (auto client = self->client_.lock()) {
        report(*client, self->identifier_);
      }
    });
  }
  // Ends the link once: a disconnect report with `error` follows every report already posted.
  void close(std::optional<NSError> error);

 private:
  // Posted under the lock, so it stays ahead of a disconnect report posted by close().
  void postWhileOpen(Task task);
  void scheduleWhileOpen(Duration delay, Task task);

  RunLoop& loop_;
  const std::weak_ptr<CBBackendClient> client_;
  const std::string identifier_;
  const ClosedHandler onClosed_;
  mutable std::mutex mutex_;
  bool open_ = true;
};

}  // namespace platform
