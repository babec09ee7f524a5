#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"

namespace kly::tool {

// One chip's own kly, started from this process's binary with its standard output and error on
// pipes and its end watched on the main loop. It runs in a process group of its own, so that
// Ctrl-C at a terminal reaches the supervisor alone, which then ends it; should the supervisor
// die first, the kernel sends it SIGTERM.
class ChipProcess final : public platform::RunLoop::Source {
 public:
  // `arguments` follow the program's name. Throws ToolFailure when it cannot start.
  explicit ChipProcess(const std::vector<std::string>& arguments);
  // A child still running is killed and waited for.
  ~ChipProcess() override;
  ChipProcess(const ChipProcess&) = delete;
  ChipProcess& operator=(const ChipProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Its standard output and error, to be read; each can be taken once.
  platform::FileDescriptor takeOutput() { return std::move(out_); }
  platform::FileDescriptor takeError() { return std::move(err_); }

  void signal(int number) const;
  // Its exit status once it has ended (128 + the signal that ended it).
  const std::optional<int>& status() const { return status_; }

  // RunLoop::Source
  bool dispatch() override;
  Wait wait() const override;

 private:
  pid_t pid_ = -1;
  platform::FileDescriptor exited_;  // a pidfd, readable once the child has ended
  platform::FileDescriptor out_, err_;
  std::optional<int> status_;
};

}  // namespace kly::tool
