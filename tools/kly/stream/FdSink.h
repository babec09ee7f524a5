#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tools/kly/stream/ByteSink.h"

namespace kly::tool {

// A sink that writes to a descriptor (standard output, a pseudo-terminal, a socket) from a
// thread of its own, so a slow reader at the other end slows the stream instead of the main
// loop. A write error ends delivery; check() then throws it (status 1, naming the output).
class FdSink final : public ByteSink {
 public:
  // `fd` stays open and is not ours; `name` names it in messages ("standard output").
  FdSink(int fd, std::string name, std::size_t limit = std::size_t{256} * 1024);
  ~FdSink() override;
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  void write(std::span<const std::uint8_t> bytes) override;
  // Text as well: the events of a command go in order with the data.
  void write(std::string_view text);
  std::size_t backlog() const override;
  std::size_t limit() const override { return limit_; }
  void setWake(std::function<void()> wake) override;
  void check() const override;
  // Waits until everything taken is written, delivery has failed, or `stop()` holds (asked
  // every tenth of a second). Blocks the calling thread: for the end of a command.
  void drain(const std::function<bool()>& stop);

 private:
  struct Shared;

  const std::size_t limit_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kly::tool
