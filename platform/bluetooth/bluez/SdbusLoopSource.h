#pragma once

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IConnection.h>

#include <functional>
#include <memory>

#include "platform/bluetooth/bluez/Export.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

// A D-Bus connection served from a run loop, as one of its sources: every reply, call and
// signal is handled on the loop's thread and no thread of sdbus-c++'s own runs.
class PLATFORM_BLUETOOTH_BLUEZ_EXPORT SdbusLoopSource final : public RunLoop::Source {
 public:
  using Broken = std::function<void(const sdbus::Error&)>;

  // `broken` is told when the connection breaks; nothing more comes from it then.
  SdbusLoopSource(RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection,
                  Broken broken = {});
  ~SdbusLoopSource() override;
  SdbusLoopSource(const SdbusLoopSource&) = delete;
  SdbusLoopSource& operator=(const SdbusLoopSource&) = delete;

  sdbus::IConnection& connection() const { return *connection_; }

  bool dispatch() override;
  Wait wait() const override;

 private:
  RunLoop& loop_;
  std::unique_ptr<sdbus::IConnection> connection_;
  Broken broken_;
};

}  // namespace platform
