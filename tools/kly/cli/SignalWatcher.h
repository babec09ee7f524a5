#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"

namespace kly::tool {

class Interrupt;

// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into a request on `interrupt`, so the main loop can
// close the link before leaving. The handler itself raises the request and wakes the main loop
// through a descriptor the loop waits on, so nothing polls while nothing happens and a wait that is
// not on the loop still sees the request. A second signal ends the process at once, saying so. One
// at a time; made and destroyed on the main loop's thread, which it must outlive.
class SignalWatcher final : public platform::RunLoop::Source {
 public:
  explicit SignalWatcher(Interrupt& interrupt);
  ~SignalWatcher() override;
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // RunLoop::Source
  bool dispatch() override;
  Wait wait() const override;

 private:
  platform::FileDescriptor wake_;
};

}  // namespace kly::tool
