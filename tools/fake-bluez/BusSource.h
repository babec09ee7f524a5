#pragma once

#include <sdbus-c++/IConnection.h>

#include <memory>

#include "platform/foundation/RunLoop.h"

namespace fakebluez {

// A bus connection served from the run loop: no thread of sdbus-c++'s own runs. When the bus
// goes away the loop is stopped, since a daemon without its bus has nothing left to do.
class BusSource final : public platform::RunLoop::Source {
 public:
  BusSource(platform::RunLoop& loop, std::unique_ptr<sdbus::IConnection> connection);
  ~BusSource() override;
  BusSource(const BusSource&) = delete;
  BusSource& operator=(const BusSource&) = delete;

  sdbus::IConnection& connection() const { return *connection_; }

  bool dispatch() override;
  Wait wait() const override;

 private:
  platform::RunLoop& loop_;
  std::unique_ptr<sdbus::IConnection> connection_;
};

}  // namespace fakebluez
