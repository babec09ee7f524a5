#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/bluetooth/CBBackendClient.h"
#include "platform/bluetooth/Export.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// One established link between a simulated peripheral and a client. It carries the
// peripheral's reports to the client on the run loop, and guarantees that nothing is delivered
// after the disconnect report. Thread-safe.
class PLATFORM_BLUETOOTH_EXPORT SimLink : public std::enable_shared_from_this<SimLink> {
 public:
  using Report = std::function<void(CBBackendClient& client, const std::string& identifier)>;
  using ClosedHandler = std::function<void(const SimLink&)>;

  SimLink(RunLoop& loop, std::weak_ptr<CBBackendClient> client, std::string identifier,
          ClosedHandler onClosed);
  ~SimLink();
  SimLink(const SimLink&) = delete;
  SimLink& operator=(const SimLink&) = delete;

  RunLoop& runLoop() const { return loop_; }
  bool isOpen() const;

  // Delivers `report` after `delay`, if the link is still open by then.
  void report(Duration delay, Report report);
  // Ends the link once: a disconnect report with `error` follows every report already posted.
  void close(std::optional<NSError> error);

 private:
  RunLoop& loop_;
  const std::weak_ptr<CBBackendClient> client_;
  const std::string identifier_;
  const ClosedHandler onClosed_;
  mutable std::mutex mutex_;
  bool open_ = true;
};

}  // namespace platform
