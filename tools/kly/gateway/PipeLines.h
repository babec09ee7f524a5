#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/RunLoop.h"

namespace kly::tool {

// The lines written into a pipe, each handed over whole (without its newline) as it comes, on
// the main loop for as long as this lives. The last piece is handed over at the end even
// without a newline, and a line longer than `maxLine` in pieces of that size.
class PipeLines final : public platform::RunLoop::Source {
 public:
  static constexpr std::size_t maxLine = std::size_t{64} * 1024;

  // Reads `fd` (made non-blocking here).
  PipeLines(platform::FileDescriptor fd, std::function<void(std::string_view)> onLine);
  ~PipeLines() override;
  PipeLines(const PipeLines&) = delete;
  PipeLines& operator=(const PipeLines&) = delete;

  // The writer has closed the pipe and every line is handed over.
  bool ended() const { return !fd_; }

  // RunLoop::Source
  bool dispatch() override;
  Wait wait() const override;

 private:
  platform::FileDescriptor fd_;
  std::function<void(std::string_view)> onLine_;
  std::string pending_;
};

}  // namespace kly::tool
